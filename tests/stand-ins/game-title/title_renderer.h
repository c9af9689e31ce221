// What draws and presents the title's frames: a swap chain on the title's
// window with a device of one graphics interface.
#pragma once

#include "zelk/platform/unique_handle.h"

#include <windows.h>

#include <dxgi1_2.h>
#include <wrl/client.h>
#include <dxgiformat.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stand_in {

// How a title makes its swap chain: the swap effect, how many buffers, the
// creation flags and the samples of each pixel.
struct ChainDescription {
    const char* name = "";
    DXGI_SWAP_EFFECT effect = DXGI_SWAP_EFFECT_DISCARD;
    UINT buffers = 2;
    UINT flags = 0;  // DXGI_SWAP_CHAIN_FLAG_*: a waitable chain is waited for before each frame
    UINT samples = 1;
};

// The chains games make, by name: "discard-2" (the Direct3D 11 default),
// "flip-discard-2" (the Direct3D 12 default), "flip-sequential-3",
// "flip-discard-3", "flip-discard-2-waitable", "flip-sequential-3-waitable",
// "sequential-1" and "discard-1-multisampled" (4 samples; Direct3D 11 only).
std::optional<ChainDescription> chain_description(std::string_view name);

struct SwapChainRequest {
    HWND window = nullptr;
    int width = 0, height = 0;
    DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM;
    bool legacy_swap_chain = false;
    // The graphics interface's default when not given.
    std::optional<ChainDescription> chain;
};

// What a change of the swap chain's buffers asks for: ResizeBuffers with
// this size, and a buffer count and format (0 and DXGI_FORMAT_UNKNOWN keep
// the swap chain's own).
struct BufferChange {
    int width = 0, height = 0;
    UINT buffers = 0;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
};

// The back buffer's pixels as they are, rows of row_pitch bytes.
struct ReadBack {
    int width = 0, height = 0;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    std::size_t row_pitch = 0;
    std::vector<std::uint8_t> bytes;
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
    virtual std::expected<void, std::string> resize(const BufferChange& change) = 0;
    // Reads back the back buffer that the next present shows, once the GPU
    // has done everything asked of it so far.
    virtual std::expected<ReadBack, std::string> read_back() = 0;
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

// A swap chain and the factory that made it. The factory must be released
// after the swap chain: Wine's swap chain keeps its factory's display output
// and sets that output's gamma back when it is released, so with the factory
// gone first the title read a freed output at exit and crashed once the heap
// had reused it.
struct MadeSwapChain {
    Microsoft::WRL::ComPtr<IDXGIFactory2> factory;
    Microsoft::WRL::ComPtr<IDXGISwapChain> swap_chain;
};

// Makes the swap chain through a DXGI factory's entry that the request
// names (CreateSwapChainForHwnd, or CreateSwapChain), for this device (a
// Direct3D 11 device or a Direct3D 12 command queue), as the chain
// describes.
std::expected<MadeSwapChain, std::string> make_swap_chain(const SwapChainRequest& request, IUnknown* device,
                                                          const ChainDescription& chain);

// A waitable chain's object, waited for before each frame as games do
// (nothing for other chains); closed with the renderer.
class FrameLatencyWait {
public:
    std::expected<void, std::string> take(IDXGISwapChain* swap_chain, const ChainDescription& chain);
    void wait() const;

private:
    zelk::platform::UniqueHandle object_;
};

}  // namespace stand_in
