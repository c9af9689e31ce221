#include "swap_chain_overlay.h"

#include "d3d11_copier.h"
#include "d3d12_copier.h"
#include "frame_log.h"

#include "vesk/gpu/overlay_layout.h"
#include "zelk/host_log/host_log.h"
#include "zelk/platform/windows_text.h"

#include <fmt/format.h>

namespace vesk::gpu {
namespace {

using Microsoft::WRL::ComPtr;

// The private data under which a swap chain keeps its overlay.
constexpr GUID overlay_data_id = {0x3c5f0d1e, 0x8a2b, 0x4e67, {0x9b, 0x1d, 0x6f, 0x0a, 0x2c, 0x7e, 0x4d, 0x93}};

std::atomic<bool> first_drawing_logged{false};
std::atomic<bool> overlay_showing{false};

void log_failure(const std::string& reason) {
    zelk::host_log::error(frame_target, fmt::format("frame: panels not drawn: {}", reason));
}

// The overlay's line when it starts showing something after showing
// nothing, over every swap chain of the process.
void note_showing(bool showing) {
    if (!showing) {
        overlay_showing.store(false);
        return;
    }
    if (overlay_showing.exchange(true)) return;
    OverlayContent& content = overlay_content();
    const auto summary =
        shown_summary(content.panel(0), content.panel(1), content.notices(std::chrono::steady_clock::now()).size());
    if (summary) zelk::host_log::info(overlay_target, fmt::format("overlay: {} shown, {} rows", summary->what, summary->rows));
}

// A reference handed over to us, taken without another AddRef (mingw's
// ComPtr::Attach adds one, unlike the Windows SDK's).
template <typename Interface>
ComPtr<Interface> adopted(Interface* pointer) {
    ComPtr<Interface> owner;
    *owner.ReleaseAndGetAddressOf() = pointer;
    return owner;
}

// For the device argument of swap-chain creation: a Direct3D 11 device, or
// the Direct3D 12 command queue that presents.
std::expected<std::unique_ptr<FrameCopier>, std::string> frame_copier_for(IUnknown* device) {
    if (auto copier = d3d11_frame_copier(device)) return copier;
    return d3d12_frame_copier(device);
}

// Ends the frame a copier began on every way out.
class FrameInHand {
public:
    explicit FrameInHand(FrameCopier& copier) : copier_(copier) {}
    ~FrameInHand() { copier_.end_frame(); }
    FrameInHand(const FrameInHand&) = delete;
    FrameInHand& operator=(const FrameInHand&) = delete;

private:
    FrameCopier& copier_;
};

}  // namespace

SwapChainOverlay::SwapChainOverlay(std::expected<std::unique_ptr<FrameCopier>, std::string> copier)
    : copier_(std::move(copier)), pictures_(overlay_content(), painter_) {}

void SwapChainOverlay::attach(IDXGISwapChain* swap_chain, IUnknown* device) noexcept {
    try {
        const auto overlay = adopted(new SwapChainOverlay(frame_copier_for(device)));
        const HRESULT result = swap_chain->SetPrivateDataInterface(overlay_data_id, overlay.Get());
        if (FAILED(result)) log_failure("the swap chain keeps no overlay: " + zelk::platform::hresult_text(result));
    } catch (...) {
        // Out of memory: this swap chain presents without the overlay.
    }
}

ComPtr<SwapChainOverlay> SwapChainOverlay::of(IDXGISwapChain* swap_chain) noexcept {
    IUnknown* kept = nullptr;
    UINT size = sizeof kept;
    if (FAILED(swap_chain->GetPrivateData(overlay_data_id, &size, &kept)) || kept == nullptr) return nullptr;
    // GetPrivateData gave a reference. Only this file stores data under
    // that id, and only overlays.
    auto overlay = adopted(static_cast<SwapChainOverlay*>(kept));
    if (size != sizeof kept) return nullptr;
    return overlay;
}

void SwapChainOverlay::draw(IDXGISwapChain* swap_chain) noexcept {
    try {
        std::lock_guard guard(lock_);
        draw_locked(swap_chain);
    } catch (const std::exception& failure) {
        try {
            fail(failure.what());
        } catch (...) {
        }
    } catch (...) {
    }
}

void SwapChainOverlay::draw_locked(IDXGISwapChain* swap_chain) {
    if (device_lost_ || gone_) return;
    if (overlay_content().shows_nothing(std::chrono::steady_clock::now())) {
        note_showing(false);
        return;
    }
    if (!copier_) return fail(copier_.error());
    FrameCopier& copier = **copier_;
    const auto back_buffer = copier.begin_frame(swap_chain);
    const FrameInHand frame(copier);
    if (!back_buffer) return fail(back_buffer.error());
    const auto format = pixel_format_of(back_buffer->format);
    if (!format) return fail(fmt::format("the back buffer's format {} is not one the overlay draws into", back_buffer->format));
    const auto copies = pictures_.prepare(back_buffer->size, *format);
    if (!copies) return fail(copies.error());
    if (copies->empty()) return note_showing(false);
    if (auto copied = copier.copy(*copies); !copied) return fail(copied.error());

    failure_logged_.clear();
    if (!first_drawing_logged.exchange(true)) {
        zelk::host_log::info(frame_target, fmt::format("frame: first panels drawn into a {}x{} frame, format {}",
                                                       back_buffer->size.width, back_buffer->size.height,
                                                       back_buffer->format));
    }
    note_showing(true);
}

void SwapChainOverlay::fail(const std::string& reason) {
    // A lost device stays lost: the title makes a new one, with new swap chains.
    if (copier_ && *copier_ && (*copier_)->device_lost()) device_lost_ = true;
    if (reason == failure_logged_) return;
    failure_logged_ = reason;
    log_failure(reason);
}

void SwapChainOverlay::release_buffers() noexcept {
    std::lock_guard guard(lock_);
    if (copier_ && *copier_) (*copier_)->release_buffers();
}

void SwapChainOverlay::let_go() noexcept {
    std::lock_guard guard(lock_);
    gone_ = true;
    if (copier_) copier_->reset();
}

HRESULT STDMETHODCALLTYPE SwapChainOverlay::QueryInterface(REFIID id, void** object) {
    if (object == nullptr) return E_POINTER;
    if (id != __uuidof(IUnknown)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<IUnknown*>(this);
    return S_OK;
}

ULONG STDMETHODCALLTYPE SwapChainOverlay::AddRef() { return ++references_; }

ULONG STDMETHODCALLTYPE SwapChainOverlay::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

}  // namespace vesk::gpu
