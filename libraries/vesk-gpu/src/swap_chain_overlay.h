// The overlay of one swap chain: its pictures and its copier, kept by the
// swap chain itself as private data, so it lives exactly as long as the
// swap chain and holds nothing that would keep the swap chain alive.
#pragma once

#include "frame_copier.h"
#include "gdi_row_painter.h"

#include "vesk/gpu/overlay_pictures.h"

#include <dxgi1_4.h>
#include <wrl/client.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace vesk::gpu {

class SwapChainOverlay final : public IUnknown {
public:
    // For a swap chain the title just made with this device argument (a
    // Direct3D 11 device or a Direct3D 12 command queue).
    static void attach(IDXGISwapChain* swap_chain, IUnknown* device) noexcept;
    static Microsoft::WRL::ComPtr<SwapChainOverlay> of(IDXGISwapChain* swap_chain) noexcept;

    // Draws the overlay into the back buffer about to be presented; a
    // failure is logged once and leaves the frame as it was.
    void draw(IDXGISwapChain* swap_chain) noexcept;
    // Before the swap chain's buffers are resized.
    void release_buffers() noexcept;
    // Before the swap chain's last reference goes: lets go of every
    // Direct3D object the overlay holds while the swap chain still stands.
    void let_go() noexcept;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

private:
    explicit SwapChainOverlay(std::expected<std::unique_ptr<FrameCopier>, std::string> copier);
    ~SwapChainOverlay() = default;
    void draw_locked(IDXGISwapChain* swap_chain);
    void fail(const std::string& reason);

    std::atomic<ULONG> references_{1};
    std::mutex lock_;
    std::expected<std::unique_ptr<FrameCopier>, std::string> copier_;
    GdiRowPainter painter_;
    OverlayPictures pictures_;
    std::string failure_logged_;
    bool device_lost_ = false;
    bool gone_ = false;  // the copier was let go before the swap chain
};

}  // namespace vesk::gpu
