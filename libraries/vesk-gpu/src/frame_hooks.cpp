#include "vesk/gpu/frame_hooks.h"

#include "dxgi_slots.h"
#include "frame_log.h"
#include "swap_chain_overlay.h"
#include "typing_hook.h"

#include "vesk/gpu/interface_kinds.h"
#include "zelk/host_log/host_log.h"
#include "zelk/platform/system_module.h"
#include "zelk/platform/windows_text.h"

#include <dxgi1_4.h>
#include <wrl/client.h>

#include <fmt/format.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace vesk::gpu {
namespace {

using Microsoft::WRL::ComPtr;

InterfaceKinds factory_kinds;
InterfaceKinds swap_chain_kinds;
std::atomic<bool> ninth_kind_logged{false};

// Wine's CreateSwapChain makes its swap chain through CreateSwapChainForHwnd
// (through the table, so through the hook): only the outermost creation on
// a thread counts. Presents get the same guard, should one call the other.
thread_local int creations_in_progress = 0;
thread_local bool presenting = false;

class Nested {
public:
    explicit Nested(int& depth) : depth_(depth) { ++depth_; }
    ~Nested() { --depth_; }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;
    [[nodiscard]] bool outermost() const { return depth_ == 1; }

private:
    int& depth_;
};

DWORD writable(DWORD protection) {
    switch (protection & 0xFF) {
        case PAGE_EXECUTE:
        case PAGE_EXECUTE_READ:
            return PAGE_EXECUTE_READWRITE;
        case PAGE_EXECUTE_READWRITE:
        case PAGE_EXECUTE_WRITECOPY:
            return PAGE_EXECUTE_READWRITE;
        default:
            return PAGE_READWRITE;
    }
}

// Interface tables live in read-only pages of the module that made them.
bool patch_entry(void** entry, void* hook) {
    MEMORY_BASIC_INFORMATION region{};
    if (::VirtualQuery(entry, &region, sizeof region) != sizeof region || region.State != MEM_COMMIT) return false;
    DWORD previous = 0;
    if (!::VirtualProtect(entry, sizeof(void*), writable(region.Protect), &previous)) return false;
    ::InterlockedExchangePointer(entry, hook);
    // Put back what was there, whatever the system reports it as now.
    ::VirtualProtect(entry, sizeof(void*), previous, &previous);
    return true;
}

ULONG STDMETHODCALLTYPE release_hook(IDXGISwapChain* swap_chain);
HRESULT STDMETHODCALLTYPE present_hook(IDXGISwapChain* swap_chain, UINT interval, UINT flags);
HRESULT STDMETHODCALLTYPE present1_hook(IDXGISwapChain1* swap_chain, UINT interval, UINT flags,
                                        const DXGI_PRESENT_PARAMETERS* parameters);
HRESULT STDMETHODCALLTYPE resize_buffers_hook(IDXGISwapChain* swap_chain, UINT count, UINT width, UINT height,
                                              DXGI_FORMAT format, UINT flags);
HRESULT STDMETHODCALLTYPE resize_buffers1_hook(IDXGISwapChain3* swap_chain, UINT count, UINT width, UINT height,
                                               DXGI_FORMAT format, UINT flags, const UINT* node_masks,
                                               IUnknown* const* queues);

void* hook_address(auto function) { return reinterpret_cast<void*>(function); }

template <typename Interface>
bool supports(IUnknown* object) {
    ComPtr<Interface> other;
    return SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(other.GetAddressOf())));
}

// A swap chain the title made: it gets its overlay, and its kind's
// presents and resizes are hooked the first time that kind is met.
void swap_chain_made(IDXGISwapChain* swap_chain, IUnknown* device, HWND window) noexcept {
    try {
        SwapChainOverlay::attach(swap_chain, device);
        std::vector<SlotHook> hooks = {{vesk_slot_swap_chain_release, hook_address(&release_hook)},
                                       {vesk_slot_swap_chain_present, hook_address(&present_hook)},
                                       {vesk_slot_swap_chain_resize_buffers, hook_address(&resize_buffers_hook)}};
        if (supports<IDXGISwapChain1>(swap_chain))
            hooks.push_back({vesk_slot_swap_chain_present1, hook_address(&present1_hook)});
        if (supports<IDXGISwapChain3>(swap_chain))
            hooks.push_back({vesk_slot_swap_chain_resize_buffers1, hook_address(&resize_buffers1_hook)});
        switch (swap_chain_kinds.add(const_cast<void**>(interface_table(swap_chain)), hooks, patch_entry)) {
            case KindAdded::new_kind:
                zelk::host_log::info(frame_target, fmt::format("frame: a swap chain made; its presents hooked ({} kinds so far)",
                                                               swap_chain_kinds.count()));
                break;
            case KindAdded::known:
                break;
            case KindAdded::full:
                if (!ninth_kind_logged.exchange(true))
                    zelk::host_log::error(frame_target, fmt::format("frame: panels not drawn: a swap chain of more than {} "
                                                                    "kinds was made; its presents are not hooked",
                                                                    most_interface_kinds));
                break;
            case KindAdded::not_patched:
                zelk::host_log::error(frame_target,
                                      "frame: panels not drawn: the presents of a new kind of swap chain were not hooked");
                break;
        }
        if (window == nullptr) {
            DXGI_SWAP_CHAIN_DESC description{};
            if (SUCCEEDED(swap_chain->GetDesc(&description))) window = description.OutputWindow;
        }
        note_game_window(window);
    } catch (...) {
    }
}

using CreateSwapChain = HRESULT(STDMETHODCALLTYPE*)(IDXGIFactory*, IUnknown*, DXGI_SWAP_CHAIN_DESC*, IDXGISwapChain**);
using CreateSwapChainForHwnd = HRESULT(STDMETHODCALLTYPE*)(IDXGIFactory2*, IUnknown*, HWND, const DXGI_SWAP_CHAIN_DESC1*,
                                                          const DXGI_SWAP_CHAIN_FULLSCREEN_DESC*, IDXGIOutput*,
                                                          IDXGISwapChain1**);
using Release = ULONG(STDMETHODCALLTYPE*)(IDXGISwapChain*);
using Present = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, UINT);
using Present1 = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain1*, UINT, UINT, const DXGI_PRESENT_PARAMETERS*);
using ResizeBuffers = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, UINT, UINT, DXGI_FORMAT, UINT);
using ResizeBuffers1 = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain3*, UINT, UINT, UINT, DXGI_FORMAT, UINT, const UINT*,
                                                   IUnknown* const*);

HRESULT STDMETHODCALLTYPE create_swap_chain_hook(IDXGIFactory* factory, IUnknown* device,
                                                 DXGI_SWAP_CHAIN_DESC* description, IDXGISwapChain** swap_chain) {
    const auto original = original_entry<CreateSwapChain>(factory_kinds, factory, vesk_slot_factory_create_swap_chain);
    if (original == nullptr) return DXGI_ERROR_INVALID_CALL;
    const Nested creation(creations_in_progress);
    const HRESULT result = original(factory, device, description, swap_chain);
    if (creation.outermost() && SUCCEEDED(result) && swap_chain != nullptr && *swap_chain != nullptr)
        swap_chain_made(*swap_chain, device, description != nullptr ? description->OutputWindow : nullptr);
    return result;
}

HRESULT STDMETHODCALLTYPE create_swap_chain_for_hwnd_hook(IDXGIFactory2* factory, IUnknown* device, HWND window,
                                                          const DXGI_SWAP_CHAIN_DESC1* description,
                                                          const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreen,
                                                          IDXGIOutput* output, IDXGISwapChain1** swap_chain) {
    const auto original =
        original_entry<CreateSwapChainForHwnd>(factory_kinds, factory, vesk_slot_factory_create_swap_chain_for_hwnd);
    if (original == nullptr) return DXGI_ERROR_INVALID_CALL;
    const Nested creation(creations_in_progress);
    const HRESULT result = original(factory, device, window, description, fullscreen, output, swap_chain);
    if (creation.outermost() && SUCCEEDED(result) && swap_chain != nullptr && *swap_chain != nullptr)
        swap_chain_made(*swap_chain, device, window);
    return result;
}

void draw_before_present(IDXGISwapChain* swap_chain, UINT flags) noexcept {
    // A test present shows nothing; a nested one was drawn already.
    if ((flags & DXGI_PRESENT_TEST) != 0 || presenting) return;
    presenting = true;
    if (const auto overlay = SwapChainOverlay::of(swap_chain)) overlay->draw(swap_chain);
    presenting = false;
}

// The swap chain's last reference going: its overlay lets go of its
// textures, command lists and device first, while the swap chain stands.
// Let go of later, from inside the swap chain's teardown (with its private
// data), a texture's unloading is left to Wine 8's Direct3D command thread
// after the swap chain's drawing context is gone.
ULONG STDMETHODCALLTYPE release_hook(IDXGISwapChain* swap_chain) {
    const auto original = original_entry<Release>(swap_chain_kinds, swap_chain, vesk_slot_swap_chain_release);
    if (original == nullptr) return 0;
    // One more and one fewer give the count this release starts from.
    const ULONG held = swap_chain->AddRef();
    original(swap_chain);
    if (held == 2) {
        if (const auto overlay = SwapChainOverlay::of(swap_chain)) overlay->let_go();
    }
    return original(swap_chain);
}

HRESULT STDMETHODCALLTYPE present_hook(IDXGISwapChain* swap_chain, UINT interval, UINT flags) {
    const auto original = original_entry<Present>(swap_chain_kinds, swap_chain, vesk_slot_swap_chain_present);
    if (original == nullptr) return DXGI_ERROR_INVALID_CALL;
    draw_before_present(swap_chain, flags);
    return original(swap_chain, interval, flags);
}

HRESULT STDMETHODCALLTYPE present1_hook(IDXGISwapChain1* swap_chain, UINT interval, UINT flags,
                                        const DXGI_PRESENT_PARAMETERS* parameters) {
    const auto original = original_entry<Present1>(swap_chain_kinds, swap_chain, vesk_slot_swap_chain_present1);
    if (original == nullptr) return DXGI_ERROR_INVALID_CALL;
    draw_before_present(swap_chain, flags);
    return original(swap_chain, interval, flags, parameters);
}

void release_before_resize(IDXGISwapChain* swap_chain) noexcept {
    if (const auto overlay = SwapChainOverlay::of(swap_chain)) overlay->release_buffers();
}

HRESULT STDMETHODCALLTYPE resize_buffers_hook(IDXGISwapChain* swap_chain, UINT count, UINT width, UINT height,
                                              DXGI_FORMAT format, UINT flags) {
    const auto original = original_entry<ResizeBuffers>(swap_chain_kinds, swap_chain, vesk_slot_swap_chain_resize_buffers);
    if (original == nullptr) return DXGI_ERROR_INVALID_CALL;
    release_before_resize(swap_chain);
    return original(swap_chain, count, width, height, format, flags);
}

HRESULT STDMETHODCALLTYPE resize_buffers1_hook(IDXGISwapChain3* swap_chain, UINT count, UINT width, UINT height,
                                               DXGI_FORMAT format, UINT flags, const UINT* node_masks,
                                               IUnknown* const* queues) {
    const auto original =
        original_entry<ResizeBuffers1>(swap_chain_kinds, swap_chain, vesk_slot_swap_chain_resize_buffers1);
    if (original == nullptr) return DXGI_ERROR_INVALID_CALL;
    release_before_resize(swap_chain);
    return original(swap_chain, count, width, height, format, flags, node_masks, queues);
}

using CreateFactory2 = HRESULT(WINAPI*)(UINT, REFIID, void**);

// Wine loads its display driver lazily, under a lock of its own, and the
// DXGI libraries use the window system while they load, under the loader
// lock: with the title's first window being made at the same moment, the
// two locks are taken in both orders and the process hangs. Asking for
// the screen first loads the driver (or waits for the title's thread to
// finish loading it) before this thread holds the loader lock.
void settle_the_display_driver() {
    ::GetSystemMetrics(SM_CXSCREEN);
    if (const HDC screen = ::GetDC(nullptr)) ::ReleaseDC(nullptr, screen);
}

void hook_swap_chain_creation() {
    settle_the_display_driver();
    // Loaded at run time, never freed: the hooks live in its tables, and a
    // system without it still loads the host (whose mods then run without
    // an overlay).
    const HMODULE dxgi = zelk::platform::load_system_module(L"dxgi.dll").release();
    if (dxgi == nullptr) {
        zelk::host_log::error(frame_target, "frame: no DXGI factory: " + zelk::platform::last_error_text());
        return;
    }
    const auto create = reinterpret_cast<CreateFactory2>(reinterpret_cast<void*>(::GetProcAddress(dxgi, "CreateDXGIFactory2")));
    if (create == nullptr) {
        zelk::host_log::error(frame_target, "frame: no DXGI factory: " + zelk::platform::last_error_text());
        return;
    }
    ComPtr<IDXGIFactory2> factory;
    const HRESULT result = create(0, IID_PPV_ARGS(factory.GetAddressOf()));
    if (FAILED(result)) {
        zelk::host_log::error(frame_target, "frame: no DXGI factory: " + zelk::platform::hresult_text(result));
        return;
    }
    const SlotHook hooks[] = {{vesk_slot_factory_create_swap_chain, hook_address(&create_swap_chain_hook)},
                              {vesk_slot_factory_create_swap_chain_for_hwnd, hook_address(&create_swap_chain_for_hwnd_hook)}};
    // Every factory of the process shares this one table.
    switch (factory_kinds.add(const_cast<void**>(interface_table(factory.Get())), hooks, patch_entry)) {
        case KindAdded::new_kind:
        case KindAdded::known:
            zelk::host_log::info(frame_target, "frame: swap chain creation hooked");
            break;
        case KindAdded::full:
        case KindAdded::not_patched:
            zelk::host_log::error(frame_target,
                                  "frame: panels not drawn: the DXGI factory's swap-chain creation could not be hooked");
            break;
    }
}

}  // namespace

void start_frame_hooks() {
    static std::once_flag started;
    std::call_once(started, [] {
        // On a thread of their own: making the first DXGI factory takes
        // seconds under Wine, which the host's start-up does not wait for.
        try {
            std::thread([]() noexcept {
                try {
                    hook_swap_chain_creation();
                } catch (...) {
                    // Out of memory: the title presents without the overlay.
                }
            }).detach();
        } catch (const std::exception& failure) {
            zelk::host_log::error(frame_target, fmt::format("frame: no DXGI factory: {}", failure.what()));
        }
    });
}

void start_overlay() { start_typing(); }

}  // namespace vesk::gpu
