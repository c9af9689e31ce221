// A window of the test's own that presents real frames through the stand-in
// title's Direct3D 11 or 12 renderer, with this process's frame hooks in
// place: the overlay the hooks draw shows in screenshots of its client area.
// It opens where no other test's window goes (the right of the display), so
// the tests that use it hold the display lock `zelk_overlay_screen`.
#pragma once

#include "title_renderer.h"
#include "zelk/testing/host_log_text.h"
#include "zelk/testing/screen.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk::gpu::testing {

enum class Graphics { direct3d11, direct3d12 };
// "d3d11" or "d3d12", in the names of test cases and screenshots.
inline const char* name_of(Graphics graphics) { return graphics == Graphics::direct3d12 ? "d3d12" : "d3d11"; }

struct WindowRequest {
    Graphics graphics = Graphics::direct3d11;
    int width = 560, height = 315;  // the client area
    DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM;
    bool legacy_swap_chain = false;
    // The graphics interface's default when not given.
    std::optional<stand_in::ChainDescription> chain = std::nullopt;
};

// The clear colour of every frame, as the screenshot shows it.
inline constexpr zelk::testing::Colour title_colour{51, 102, 153};

class PresentingWindow {
public:
    // Throws std::runtime_error when the window or its swap chain is not made.
    explicit PresentingWindow(const WindowRequest& request);
    ~PresentingWindow();
    PresentingWindow(const PresentingWindow&) = delete;
    PresentingWindow& operator=(const PresentingWindow&) = delete;

    // Presents frames for a while (handling the window's messages), so the
    // last one is on screen.
    void present_for(std::chrono::milliseconds time);
    // Presents this many frames (handling the window's messages).
    void present_frames(int count);
    // The client area takes the size, and the swap chain's buffers follow,
    // with the buffer count and format asked for (0 and UNKNOWN: theirs).
    void resize(int width, int height, UINT buffers = 0, DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN);
    // The next frame as the present hook leaves it: the title's frame with
    // the overlay drawn in by the hook's own drawing, read back from the
    // back buffer before it is presented (then it is).
    stand_in::ReadBack read_back_next_frame();
    HWND handle() const { return window_; }
    IDXGISwapChain* swap_chain() const { return renderer_->swap_chain(); }
    int width() const { return width_; }
    int height() const { return height_; }
    // A screenshot of the client area, kept as window-shots/<name>.png.
    // Presents again while the window is still wholly black: what was
    // presented reaches the display through Wine's own threads, later under
    // load, and every frame here holds at least the title's colour.
    zelk::testing::Screenshot shot(const std::string& name);

private:
    HWND window_ = nullptr;
    int width_ = 0, height_ = 0;
    std::unique_ptr<stand_in::TitleRenderer> renderer_;
};

using zelk::testing::host_log_messages;

}  // namespace vesk::gpu::testing
