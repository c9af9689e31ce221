#include "presenting_window.h"

#include "swap_chain_overlay.h"

#include "zelk/platform/windows_text.h"

#include <fmt/format.h>

#include <fstream>
#include <stdexcept>
#include <thread>

namespace vesk::gpu::testing {
namespace {

constexpr DWORD window_style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
// Right of the launcher's window and of the stand-in title's default place.
constexpr int window_x = 1000, window_y = 0;

SIZE outer_size_for(int width, int height) {
    RECT rect{0, 0, width, height};
    ::AdjustWindowRectEx(&rect, window_style, FALSE, 0);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

const wchar_t* window_class() {
    static const wchar_t* const name = [] {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = ::DefWindowProcW;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"ZelkOverlayTestWindow";
        ::RegisterClassW(&window_class);
        return L"ZelkOverlayTestWindow";
    }();
    return name;
}

const float title_colour_floats[4] = {title_colour.r / 255.0f, title_colour.g / 255.0f, title_colour.b / 255.0f, 1.0f};

void pump_messages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

}  // namespace

PresentingWindow::PresentingWindow(const WindowRequest& request) {
    const SIZE outer = outer_size_for(request.width, request.height);
    window_ = ::CreateWindowExW(0, window_class(), L"Zelk overlay test", window_style, window_x, window_y, outer.cx,
                                outer.cy, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (window_ == nullptr) throw std::runtime_error("no window: " + zelk::platform::last_error_text());
    RECT client{};
    ::GetClientRect(window_, &client);
    width_ = client.right;
    height_ = client.bottom;
    const stand_in::SwapChainRequest swap_chain{window_, width_, height_, request.format, request.legacy_swap_chain,
                                                request.chain};
    auto renderer = request.graphics == Graphics::direct3d12 ? stand_in::direct3d12_renderer(swap_chain)
                                                             : stand_in::direct3d11_renderer(swap_chain);
    if (!renderer) throw std::runtime_error("no swap chain: " + renderer.error());
    renderer_ = std::move(*renderer);
}

PresentingWindow::~PresentingWindow() {
    renderer_.reset();
    if (window_ != nullptr) ::DestroyWindow(window_);
}

void PresentingWindow::present_for(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    do {
        pump_messages();
        renderer_->present(title_colour_floats);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    } while (std::chrono::steady_clock::now() < end);
    pump_messages();
}

void PresentingWindow::present_frames(int count) {
    for (int frame = 0; frame < count; ++frame) {
        pump_messages();
        renderer_->present(title_colour_floats);
    }
    pump_messages();
}

void PresentingWindow::resize(int width, int height, UINT buffers, DXGI_FORMAT format) {
    const SIZE outer = outer_size_for(width, height);
    ::SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    pump_messages();
    RECT client{};
    ::GetClientRect(window_, &client);
    width_ = client.right;
    height_ = client.bottom;
    if (auto resized = renderer_->resize({width_, height_, buffers, format}); !resized)
        throw std::runtime_error(resized.error());
}

stand_in::ReadBack PresentingWindow::read_back_next_frame() {
    pump_messages();
    if (!renderer_->draw(title_colour_floats)) throw std::runtime_error("the frame was not drawn");
    const auto overlay = SwapChainOverlay::of(swap_chain());
    if (!overlay) throw std::runtime_error("the swap chain keeps no overlay");
    overlay->draw(swap_chain());
    auto read = renderer_->read_back();
    if (!read) throw std::runtime_error(read.error());
    renderer_->show();
    return std::move(*read);
}

zelk::testing::Screenshot PresentingWindow::shot(const std::string& name) {
    POINT corner{0, 0};
    ::ClientToScreen(window_, &corner);
    const RECT client{corner.x, corner.y, corner.x + width_, corner.y + height_};
    const auto png = zelk::testing::window_shots_folder() / zelk::platform::wide_from_utf8(name + ".png");
    // A generous limit that only a window that never shows a frame reaches.
    for (int attempt = 1;; ++attempt) {
        auto screenshot = zelk::testing::take_screenshot(png, client);
        if (!zelk::testing::wholly_black(screenshot) || attempt == 100) return screenshot;
        present_for(std::chrono::milliseconds(200));
    }
}

}  // namespace vesk::gpu::testing
