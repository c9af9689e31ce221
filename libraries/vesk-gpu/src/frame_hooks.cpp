#include "vesk/gpu/frame_hooks.h"

#include "dxgi_slots.h"
#include "frame_log.h"
#include "swap_chain_overlay.h"
#include "typing_hook.h"

#include "vesk/gpu/interface_kinds.h"
#include "vesk/gpu/overlay_content.h"
#include "zelk/host_log/host_log.h"
#include "zelk/platform/system_module.h"
#include "zelk/platform/unique_handle.h"
#include "zelk/platform/unique_window.h"
#include "zelk/platform/windows_text.h"

#include <d3d11.h>
#include <d3d12.h>
#include <dxgi1_4.h>
#include <wrl/client.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vesk::gpu {
namespace {

using Microsoft::WRL::ComPtr;

InterfaceKinds factory_kinds;
InterfaceKinds swap_chain_kinds;
// The kinds of the swap chains the title made (not of our temporary ones),
// for the line that counts them.
InterfaceKinds made_kinds;
// Direct3D 12 command queues, whose ExecuteCommandLists tells which queue a
// swap chain made before the hooks presents on.
InterfaceKinds queue_kinds;
std::atomic<bool> ninth_kind_logged{false};

// Wine's CreateSwapChain makes its swap chain through CreateSwapChainForHwnd
// (through the table, so through the hook): only the outermost creation on
// a thread counts.
thread_local int creations_in_progress = 0;

// What the present hooks keep per thread. Presents get a guard, should one
// call the other. The Direct3D 12 queue this thread last executed command
// lists on counts only until its next present: a queue seen in an earlier
// frame may be gone since.
struct PresentingThread {
    bool presenting = false;
    std::uint64_t presents = 0;
    ID3D12CommandQueue* queue = nullptr;
    std::uint64_t queue_seen_at = 0;
};
thread_local PresentingThread presenting_thread;
// A swap chain made before the hooks waits for its queue: only then do the
// queue hooks note queues at all.
std::atomic<bool> queue_wanted{false};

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

// Hooks the presents and resizes of the swap chain's kind the first time
// that kind is met; false when they are not hooked.
bool hook_presents_of(IDXGISwapChain* swap_chain) {
    std::vector<SlotHook> hooks = {{vesk_slot_swap_chain_release, hook_address(&release_hook)},
                                   {vesk_slot_swap_chain_present, hook_address(&present_hook)},
                                   {vesk_slot_swap_chain_resize_buffers, hook_address(&resize_buffers_hook)}};
    if (supports<IDXGISwapChain1>(swap_chain))
        hooks.push_back({vesk_slot_swap_chain_present1, hook_address(&present1_hook)});
    if (supports<IDXGISwapChain3>(swap_chain))
        hooks.push_back({vesk_slot_swap_chain_resize_buffers1, hook_address(&resize_buffers1_hook)});
    switch (swap_chain_kinds.add(const_cast<void**>(interface_table(swap_chain)), hooks, patch_entry)) {
        case KindAdded::new_kind:
        case KindAdded::known:
            return true;
        case KindAdded::full:
            if (!ninth_kind_logged.exchange(true))
                zelk::host_log::error(frame_target, fmt::format("frame: panels not drawn: a swap chain of more than {} "
                                                                "kinds was made; its presents are not hooked",
                                                                most_interface_kinds));
            return false;
        case KindAdded::not_patched:
            zelk::host_log::error(frame_target,
                                  "frame: panels not drawn: the presents of a new kind of swap chain were not hooked");
            return false;
    }
    return false;
}

void note_window_of(IDXGISwapChain* swap_chain, HWND window) {
    if (window == nullptr) {
        DXGI_SWAP_CHAIN_DESC description{};
        if (SUCCEEDED(swap_chain->GetDesc(&description))) window = description.OutputWindow;
    }
    note_game_window(window);
}

// A swap chain the title made: it gets its overlay, and its kind's
// presents and resizes are hooked the first time that kind is met.
void swap_chain_made(IDXGISwapChain* swap_chain, IUnknown* device, HWND window) noexcept {
    try {
        SwapChainOverlay::attach(swap_chain, device);
        if (hook_presents_of(swap_chain) &&
            made_kinds.add(const_cast<void**>(interface_table(swap_chain)), {}, nullptr) == KindAdded::new_kind) {
            zelk::host_log::info(frame_target, fmt::format("frame: a swap chain made; its presents hooked ({} kinds so far)",
                                                           made_kinds.count()));
        }
        note_window_of(swap_chain, window);
    } catch (...) {
    }
}

// The Direct3D 12 command queue this thread executed command lists on
// since its last present, when it belongs to the device and presents.
ComPtr<ID3D12CommandQueue> queue_of_this_frame(PresentingThread& thread, ID3D12Device* device) {
    ID3D12CommandQueue* const queue = std::exchange(thread.queue, nullptr);
    if (queue == nullptr || thread.queue_seen_at != thread.presents) return nullptr;
    ComPtr<ID3D12Device> owner;
    if (FAILED(queue->GetDevice(IID_PPV_ARGS(owner.GetAddressOf()))) || owner.Get() != device) return nullptr;
    if (queue->GetDesc().Type != D3D12_COMMAND_LIST_TYPE_DIRECT) return nullptr;
    return queue;
}

// Its last refusal of an overlay, so that it is not asked again each frame.
std::atomic<IDXGISwapChain*> refused_overlay{nullptr};

// A swap chain the title made before the hooks were placed presents: it
// gets its overlay now, with the device it was made with. Wine's Direct3D
// 12 swap chain gives its device but not the command queue it presents on:
// that is the queue its thread executes command lists on before it
// presents, known from the frame after this one.
ComPtr<SwapChainOverlay> adopt_earlier_swap_chain(IDXGISwapChain* swap_chain, PresentingThread& thread) {
    if (refused_overlay.load() == swap_chain) return nullptr;
    ComPtr<IUnknown> device;
    ComPtr<ID3D11Device> d3d11_device;
    ComPtr<ID3D12CommandQueue> d3d12_queue;
    ComPtr<ID3D12Device> d3d12_device;
    if (SUCCEEDED(swap_chain->GetDevice(IID_PPV_ARGS(d3d11_device.GetAddressOf())))) {
        device = d3d11_device;
    } else if (SUCCEEDED(swap_chain->GetDevice(IID_PPV_ARGS(d3d12_queue.GetAddressOf())))) {
        device = d3d12_queue;
    } else if (SUCCEEDED(swap_chain->GetDevice(IID_PPV_ARGS(d3d12_device.GetAddressOf())))) {
        device = queue_of_this_frame(thread, d3d12_device.Get());
        if (!device) {
            queue_wanted.store(true);
            return nullptr;
        }
        queue_wanted.store(false);
    } else {
        refused_overlay.store(swap_chain);
        return nullptr;
    }
    SwapChainOverlay::attach(swap_chain, device.Get());
    auto overlay = SwapChainOverlay::of(swap_chain);
    if (!overlay) {
        refused_overlay.store(swap_chain);
        return nullptr;
    }
    zelk::host_log::info(frame_target, "frame: a swap chain made before the hooks presents; the overlay is drawn into it");
    note_window_of(swap_chain, nullptr);
    return overlay;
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

// Notices that wait for the first frame drawn with the overlay: their time
// runs from there.
struct WaitingNotices {
    std::vector<std::string> rows;
    std::chrono::steady_clock::duration time{};
};
std::mutex waiting_notices_lock;
std::vector<WaitingNotices> waiting_notices;
std::atomic<bool> notices_waiting{false};

void show_waiting_notices() {
    if (!notices_waiting.load(std::memory_order_acquire)) return;
    std::lock_guard guard(waiting_notices_lock);
    const auto now = std::chrono::steady_clock::now();
    for (auto& notices : waiting_notices)
        for (auto& row : notices.rows) overlay_content().add_notice({std::move(row), "", now + notices.time});
    waiting_notices.clear();
    notices_waiting.store(false, std::memory_order_release);
}

void draw_before_present(IDXGISwapChain* swap_chain, UINT flags) noexcept {
    PresentingThread& thread = presenting_thread;
    // A test present shows nothing; a nested one was drawn already.
    if ((flags & DXGI_PRESENT_TEST) != 0 || thread.presenting) return;
    thread.presenting = true;
    try {
        auto overlay = SwapChainOverlay::of(swap_chain);
        if (!overlay) overlay = adopt_earlier_swap_chain(swap_chain, thread);
        if (overlay) {
            show_waiting_notices();
            overlay->draw(swap_chain);
        }
    } catch (...) {
        // Out of memory: this frame is presented as the title drew it.
    }
    ++thread.presents;
    thread.presenting = false;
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

using ExecuteCommandLists = void(STDMETHODCALLTYPE*)(ID3D12CommandQueue*, UINT, ID3D12CommandList* const*);

void STDMETHODCALLTYPE execute_command_lists_hook(ID3D12CommandQueue* queue, UINT count,
                                                  ID3D12CommandList* const* lists) {
    const auto original =
        original_entry<ExecuteCommandLists>(queue_kinds, queue, vesk_slot_command_queue_execute_command_lists);
    if (original == nullptr) return;
    if (queue_wanted.load(std::memory_order_relaxed)) {
        PresentingThread& thread = presenting_thread;
        thread.queue = queue;
        thread.queue_seen_at = thread.presents;
    }
    original(queue, count, lists);
}

using CreateFactory2 = HRESULT(WINAPI*)(UINT, REFIID, void**);
using CreateDevice11 = HRESULT(WINAPI*)(IDXGIAdapter*, D3D_DRIVER_TYPE, HMODULE, UINT, const D3D_FEATURE_LEVEL*, UINT,
                                        UINT, ID3D11Device**, D3D_FEATURE_LEVEL*, ID3D11DeviceContext**);
using CreateDevice12 = HRESULT(WINAPI*)(IUnknown*, D3D_FEATURE_LEVEL, REFIID, void**);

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

bool process_has_a_window() {
    bool found = false;
    ::EnumWindows(
        [](HWND window, LPARAM found_one) -> BOOL {
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            if (process != ::GetCurrentProcessId()) return TRUE;
            *reinterpret_cast<bool*>(found_one) = true;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// A function of a module the process has loaded already; the module is held
// while the owner lives.
template <typename Function>
Function loaded_function(const wchar_t* module_name, const char* name, zelk::platform::UniqueModule& module) {
    if (!::GetModuleHandleExW(0, module_name, zelk::platform::out_param(module))) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module.get(), name)));
}

// A window of our own that is never shown, for the temporary swap chains.
class HiddenWindow {
public:
    HiddenWindow() {
        HMODULE host = nullptr;
        ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             reinterpret_cast<LPCWSTR>(&patch_entry), &host);
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = ::DefWindowProcW;
        window_class.hInstance = host;
        window_class.lpszClassName = L"ZelkHostTemporarySwapChain";
        if (::RegisterClassW(&window_class) != 0) class_.reset({window_class.lpszClassName, host});
        window_.reset(::CreateWindowExW(0, window_class.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr,
                                        nullptr, host, nullptr));
    }
    HWND get() const { return window_.get(); }

private:
    zelk::platform::UniqueWindowClass class_;
    zelk::platform::UniqueWindow window_;
};

DXGI_SWAP_CHAIN_DESC1 temporary_description(DXGI_SWAP_EFFECT effect, UINT buffers) {
    DXGI_SWAP_CHAIN_DESC1 description{};
    description.Width = 64;
    description.Height = 64;
    description.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    description.SampleDesc.Count = 1;
    description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    description.BufferCount = buffers;
    description.SwapEffect = effect;
    return description;
}

// A swap chain made through the factory's own entry (not the hook: it is
// ours, and gets no overlay), whose kind's presents are then hooked.
std::expected<void, std::string> hook_presents_through(IDXGIFactory2* factory, IUnknown* device, HWND window,
                                                       const DXGI_SWAP_CHAIN_DESC1& description) {
    const auto create =
        original_entry<CreateSwapChainForHwnd>(factory_kinds, factory, vesk_slot_factory_create_swap_chain_for_hwnd);
    if (create == nullptr) return std::unexpected(std::string("the factory is of no hooked kind"));
    ComPtr<IDXGISwapChain1> swap_chain;
    const HRESULT result = create(factory, device, window, &description, nullptr, nullptr, swap_chain.GetAddressOf());
    if (FAILED(result)) return std::unexpected("no temporary swap chain: " + zelk::platform::hresult_text(result));
    if (!hook_presents_of(swap_chain.Get())) return std::unexpected(std::string("its presents were not hooked"));
    return {};
}

std::expected<void, std::string> hook_earlier_direct3d11_swap_chains(IDXGIFactory2* factory, HWND window) {
    zelk::platform::UniqueModule d3d11;
    const auto create_device = loaded_function<CreateDevice11>(L"d3d11.dll", "D3D11CreateDevice", d3d11);
    if (create_device == nullptr) return {};
    ComPtr<ID3D11Device> device;
    HRESULT result = E_FAIL;
    for (const D3D_DRIVER_TYPE driver : {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP}) {
        result = create_device(nullptr, driver, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, device.ReleaseAndGetAddressOf(),
                               nullptr, nullptr);
        if (SUCCEEDED(result)) break;
    }
    if (FAILED(result)) return std::unexpected("no Direct3D 11 device: " + zelk::platform::hresult_text(result));
    return hook_presents_through(factory, device.Get(), window, temporary_description(DXGI_SWAP_EFFECT_DISCARD, 1));
}

std::expected<void, std::string> hook_earlier_direct3d12_swap_chains(IDXGIFactory2* factory, HWND window) {
    zelk::platform::UniqueModule d3d12;
    const auto create_device = loaded_function<CreateDevice12>(L"d3d12.dll", "D3D12CreateDevice", d3d12);
    if (create_device == nullptr) return {};
    // On the factory's own adapter: without one Direct3D 12 makes a factory
    // of its own, and under Wine 8 a factory's making (an OpenGL context,
    // over the X connection) can hang against the title's Direct3D 12
    // presents (Vulkan's, over the same connection) on its other thread.
    ComPtr<IDXGIAdapter1> adapter;
    HRESULT result = factory->EnumAdapters1(0, adapter.GetAddressOf());
    if (FAILED(result)) return std::unexpected("no display adapter: " + zelk::platform::hresult_text(result));
    ComPtr<ID3D12Device> device;
    result = create_device(adapter.Get(), D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(device.GetAddressOf()));
    if (FAILED(result)) return std::unexpected("no Direct3D 12 device: " + zelk::platform::hresult_text(result));
    D3D12_COMMAND_QUEUE_DESC queue_description{};
    queue_description.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
    ComPtr<ID3D12CommandQueue> queue;
    result = device->CreateCommandQueue(&queue_description, IID_PPV_ARGS(queue.GetAddressOf()));
    if (FAILED(result)) return std::unexpected("no Direct3D 12 command queue: " + zelk::platform::hresult_text(result));
    const SlotHook hooks[] = {{vesk_slot_command_queue_execute_command_lists, hook_address(&execute_command_lists_hook)}};
    const KindAdded added = queue_kinds.add(const_cast<void**>(interface_table(queue.Get())), hooks, patch_entry);
    if (added != KindAdded::new_kind && added != KindAdded::known)
        return std::unexpected(std::string("the command queue's ExecuteCommandLists was not hooked"));
    return hook_presents_through(factory, queue.Get(), window, temporary_description(DXGI_SWAP_EFFECT_FLIP_DISCARD, 2));
}

// Which Direct3D the process had loaded when the factory was hooked: a
// swap chain made before that is of one of them. A title with no window
// yet has no swap chain yet either.
struct EarlierSwapChains {
    bool direct3d11 = false;
    bool direct3d12 = false;
};

EarlierSwapChains possible_earlier_swap_chains() {
    const bool direct3d11 = ::GetModuleHandleW(L"d3d11.dll") != nullptr;
    const bool direct3d12 = ::GetModuleHandleW(L"d3d12.dll") != nullptr;
    if ((!direct3d11 && !direct3d12) || !process_has_a_window()) return {};
    return {direct3d11, direct3d12};
}

// Swap chains the title made before the factory was hooked never came
// through it: their kinds' presents are hooked through temporary swap chains
// of those Direct3D versions, made on a hidden window.
void hook_earlier_swap_chains(IDXGIFactory2* factory, EarlierSwapChains earlier) {
    const bool direct3d11 = earlier.direct3d11, direct3d12 = earlier.direct3d12;
    if (!direct3d11 && !direct3d12) return;
    const HiddenWindow window;
    if (window.get() == nullptr) {
        zelk::host_log::error(frame_target, "frame: swap chains made before the hooks get no overlay: no window: " +
                                                zelk::platform::last_error_text());
        return;
    }
    const auto log_failure = [](const std::expected<void, std::string>& hooked) {
        if (!hooked)
            zelk::host_log::error(frame_target, "frame: swap chains made before the hooks get no overlay: " + hooked.error());
    };
    if (direct3d11) log_failure(hook_earlier_direct3d11_swap_chains(factory, window.get()));
    if (direct3d12) log_failure(hook_earlier_direct3d12_swap_chains(factory, window.get()));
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
            break;
        case KindAdded::full:
        case KindAdded::not_patched:
            zelk::host_log::error(frame_target,
                                  "frame: panels not drawn: the DXGI factory's swap-chain creation could not be hooked");
            return;
    }
    // Looked at once the factory is hooked (whatever is made from then on
    // comes through the hook) and before the line, which a title may wait
    // for before it makes its swap chain.
    const EarlierSwapChains earlier = possible_earlier_swap_chains();
    zelk::host_log::info(frame_target, "frame: swap chain creation hooked");
    hook_earlier_swap_chains(factory.Get(), earlier);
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

void notify_from_next_frame(std::vector<std::string> rows, std::chrono::steady_clock::duration time) {
    std::lock_guard guard(waiting_notices_lock);
    waiting_notices.push_back({std::move(rows), time});
    notices_waiting.store(true, std::memory_order_release);
}

}  // namespace vesk::gpu
