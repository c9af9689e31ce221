// What the overlay adds to one present of the title: the present hook's own
// work on a real swap chain (Direct3D 11 or 12, at 1280x720 and 2560x1440),
// with the panels unchanged since the last present (the pictures are only
// copied), with one row of each panel changed every present (a ticking
// value: that row is painted and uploaded again) and with every row of both
// panels changed every present. Measured where the hook runs: after the
// title has drawn its frame and before its Present, both untimed, with the
// GPU done with the title's frame first, so that what is timed is the
// hook's own work on the title's thread (the software GPU of this machine
// would otherwise take the processor from it). Each case also times the
// title's own Present of the same frames and gives the overlay's time as a
// share of it ("per_present"), so the ratio comes from one run; EmptyPresent
// gives that present's time alone, and Direct3D12SubmitFloor the least any
// Direct3D 12 copy costs. Needs an X display (tools/test's, or Xvfb).
#include "swap_chain_overlay.h"
#include "title_renderer.h"

#include "vesk/gpu/overlay_content.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <d3d12.h>
#include <dxgi1_4.h>
#include <windows.h>
#include <wrl/client.h>

#include <string>

namespace vesk::gpu {
namespace {

using Microsoft::WRL::ComPtr;

enum Graphics : int { direct3d11 = 11, direct3d12 = 12 };

enum Change : int { unchanged = 0, one_row = 1, every_row = 2 };

// A panel of `rows` rows, the tick in its last row (or in every row) so a
// change shows.
Panel panel_of(std::uint16_t columns, int rows, std::uint64_t tick, Change change) {
    const std::string every = change == every_row ? fmt::format(" {}", tick) : std::string();
    Panel panel{columns, {}};
    panel.rows.push_back({{{fmt::format("Zelk{}", every), 0, 1}, {"overlay benchmark", 6, 3}}, 2});
    for (int row = 1; row + 1 < rows; ++row)
        panel.rows.push_back({{{fmt::format("row {}{}", row, every), 0, 0}, {"value", 12, static_cast<std::uint8_t>(row % 7)}},
                              static_cast<std::uint8_t>(row % 4)});
    panel.rows.push_back({{{fmt::format("tick {}", tick), 0, 4}}, 0});
    return panel;
}

void show(std::uint64_t tick, Change change) {
    overlay_content().set_panel(0, panel_of(32, 12, tick, change));
    overlay_content().set_panel(1, panel_of(48, 20, tick, change));
}

double seconds_between(LARGE_INTEGER start, LARGE_INTEGER end) {
    static const double frequency = [] {
        LARGE_INTEGER counts;
        ::QueryPerformanceFrequency(&counts);
        return static_cast<double>(counts.QuadPart);
    }();
    return static_cast<double>(end.QuadPart - start.QuadPart) / frequency;
}

std::string label_of(Graphics graphics, int width, int height) {
    return std::string(graphics == direct3d12 ? "d3d12 " : "d3d11 ") + std::to_string(width) + "x" + std::to_string(height);
}

// The swap chain, made on a window of its own with the benchmark's size.
class Presenter {
public:
    Presenter(Graphics graphics, int width, int height) {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = ::DefWindowProcW;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"ZelkPresentBenchmark";
        ::RegisterClassW(&window_class);
        window_ = ::CreateWindowExW(0, L"ZelkPresentBenchmark", L"Zelk present benchmark", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                    0, 0, 640, 360, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        const stand_in::SwapChainRequest request{window_, width, height, DXGI_FORMAT_R8G8B8A8_UNORM, false};
        auto renderer = graphics == direct3d12 ? stand_in::direct3d12_renderer(request)
                                               : stand_in::direct3d11_renderer(request);
        if (renderer) renderer_ = std::move(*renderer);
        else error_ = renderer.error();
    }
    ~Presenter() {
        renderer_.reset();
        if (window_ != nullptr) ::DestroyWindow(window_);
    }
    const std::string& error() const { return error_; }
    void draw() {
        static constexpr float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
        renderer_->draw(colour);
    }
    void show() { renderer_->show(); }
    // The title's Present alone, timed; the GPU is let finish afterwards.
    double timed_present() {
        LARGE_INTEGER start, end;
        ::QueryPerformanceCounter(&start);
        renderer_->swap_chain()->Present(0, 0);
        ::QueryPerformanceCounter(&end);
        renderer_->settle();
        return seconds_between(start, end);
    }
    void settle() { renderer_->settle(); }
    stand_in::TitleRenderer& renderer() { return *renderer_; }

private:
    HWND window_ = nullptr;
    std::unique_ptr<stand_in::TitleRenderer> renderer_;
    std::string error_;
};

void OverlayPresent(benchmark::State& state) {
    const auto graphics = static_cast<Graphics>(state.range(0));
    const int height = static_cast<int>(state.range(1)), width = height * 16 / 9;
    const auto change = static_cast<Change>(state.range(2));
    Presenter presenter(graphics, width, height);
    if (!presenter.error().empty()) {
        state.SkipWithError(presenter.error().c_str());
        return;
    }
    IDXGISwapChain* const swap_chain = presenter.renderer().swap_chain();
    SwapChainOverlay::attach(swap_chain, presenter.renderer().device());
    const auto overlay = SwapChainOverlay::of(swap_chain);
    if (!overlay) {
        state.SkipWithError("the swap chain keeps no overlay");
        return;
    }
    overlay_content().add_notice({"benchmark notice", "zelk", std::chrono::steady_clock::now() + std::chrono::hours(1)});
    std::uint64_t tick = 0;
    show(tick, change);
    // The first drawing is not what the benchmark is about.
    for (int warm = 0; warm < 3; ++warm) {
        presenter.draw();
        overlay->draw(swap_chain);
        presenter.show();
    }
    double overlay_seconds = 0, present_seconds = 0;
    for (auto _ : state) {
        presenter.draw();
        presenter.settle();
        LARGE_INTEGER start, end;
        ::QueryPerformanceCounter(&start);
        if (change != unchanged) show(++tick, change);
        overlay->draw(swap_chain);
        ::QueryPerformanceCounter(&end);
        const double seconds = seconds_between(start, end);
        state.SetIterationTime(seconds);
        overlay_seconds += seconds;
        present_seconds += presenter.timed_present();
    }
    state.counters["per_present"] = present_seconds > 0 ? overlay_seconds / present_seconds : 0;
    static const char* const changes[] = {" unchanged panels", " one row of each panel changed",
                                          " every row of both panels changed"};
    state.SetLabel(label_of(graphics, width, height) + changes[change]);
}

// The title's own Present of its cleared frame, with no overlay on the
// swap chain: what the overlay's figures are measured against.
void EmptyPresent(benchmark::State& state) {
    const auto graphics = static_cast<Graphics>(state.range(0));
    const int height = static_cast<int>(state.range(1)), width = height * 16 / 9;
    Presenter presenter(graphics, width, height);
    if (!presenter.error().empty()) {
        state.SkipWithError(presenter.error().c_str());
        return;
    }
    for (int warm = 0; warm < 3; ++warm) {
        presenter.draw();
        presenter.show();
    }
    for (auto _ : state) {
        presenter.draw();
        presenter.settle();
        state.SetIterationTime(presenter.timed_present());
    }
    state.SetLabel(label_of(graphics, width, height));
}

// The floor under the Direct3D 12 figures on this machine: one empty
// command list run on the title's queue and fenced, as the overlay's copy
// is. Under Wine the queue runs on Vulkan (Mesa's software driver here),
// where a submission alone takes a good part of the overlay's time.
void Direct3D12SubmitFloor(benchmark::State& state) {
    Presenter presenter(direct3d12, 1280, 720);
    if (!presenter.error().empty()) {
        state.SkipWithError(presenter.error().c_str());
        return;
    }
    ComPtr<ID3D12CommandQueue> queue;
    ComPtr<ID3D12Device> device;
    ComPtr<ID3D12CommandAllocator> allocator;
    ComPtr<ID3D12GraphicsCommandList> list;
    ComPtr<ID3D12Fence> fence;
    if (FAILED(presenter.renderer().device()->QueryInterface(IID_PPV_ARGS(queue.GetAddressOf()))) ||
        FAILED(queue->GetDevice(IID_PPV_ARGS(device.GetAddressOf()))) ||
        FAILED(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(allocator.GetAddressOf()))) ||
        FAILED(device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.Get(), nullptr,
                                         IID_PPV_ARGS(list.GetAddressOf()))) ||
        FAILED(list->Close()) || FAILED(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(fence.GetAddressOf())))) {
        state.SkipWithError("no Direct3D 12 queue to submit to");
        return;
    }
    UINT64 value = 0;
    for (auto _ : state) {
        presenter.settle();
        LARGE_INTEGER start, end;
        ::QueryPerformanceCounter(&start);
        ID3D12CommandList* lists[] = {list.Get()};
        queue->ExecuteCommandLists(1, lists);
        queue->Signal(fence.Get(), ++value);
        ::QueryPerformanceCounter(&end);
        state.SetIterationTime(seconds_between(start, end));
    }
    presenter.settle();
}

BENCHMARK(Direct3D12SubmitFloor)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(400);

BENCHMARK(EmptyPresent)
    ->ArgNames({"d3d", "height"})
    ->ArgsProduct({{direct3d11, direct3d12}, {720, 1440}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(400);

BENCHMARK(OverlayPresent)
    ->ArgNames({"d3d", "height", "changed"})
    ->ArgsProduct({{direct3d11, direct3d12}, {720, 1440}, {unchanged, one_row, every_row}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    // A fixed count: each iteration also waits for an untimed present.
    ->Iterations(400);

}  // namespace
}  // namespace vesk::gpu
