// What draws and presents the title's frames: a swap chain on the title's
// window with a device of one graphics interface.
#pragma once

#include <windows.h>

#include <dxgi.h>
#include <wrl/client.h>
#include <dxgiformat.h>

#include <expected>
#include <memory>
#include <string>

namespace stand_in {

struct SwapChainRequest {
    HWND window = nullptr;
    int width = 0, height = 0;
    DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM;
    bool legacy_swap_chain = false;
};

class TitleRenderer {
public:
    virtual ~TitleRenderer() = default;
    // Clears the back buffer to the colour (red, green, blue, alpha) and
    // presents it; false when the present failed.
    bool present(const float colour[4]) { return draw(colour) && show(); }
    // The two halves of a frame: the drawing, then the present.
    virtual bool draw(const float colour[4]) = 0;
    virtual bool show() = 0;
    // Waits until the GPU has done everything asked of it so far.
    virtual void settle() = 0;
    virtual std::expected<void, std::string> resize(int width, int height) = 0;
    // The swap chain, and the device it was made with (a Direct3D 11
    // device, or the Direct3D 12 command queue that presents).
    virtual IDXGISwapChain* swap_chain() const = 0;
    virtual IUnknown* device() const = 0;
};

std::expected<std::unique_ptr<TitleRenderer>, std::string> direct3d11_renderer(const SwapChainRequest& request);
std::expected<std::unique_ptr<TitleRenderer>, std::string> direct3d12_renderer(const SwapChainRequest& request);

// Loads a system module and one of its functions; a readable error when
// either is missing.
std::expected<void*, std::string> system_function(const wchar_t* module, const char* name);

// Makes the swap chain through a DXGI factory's entry that the request
// names (CreateSwapChainForHwnd, or CreateSwapChain), for this device (a
// Direct3D 11 device or a Direct3D 12 command queue).
std::expected<Microsoft::WRL::ComPtr<IDXGISwapChain>, std::string> make_swap_chain(const SwapChainRequest& request,
                                                                                 IUnknown* device, UINT buffers,
                                                                                 DXGI_SWAP_EFFECT effect);

}  // namespace stand_in
