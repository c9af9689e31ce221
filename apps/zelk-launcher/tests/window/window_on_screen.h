// Seeing the real launcher window the way a user does: its place on the X
// display and screenshots of that display. Wine starts a Linux program like
// any other, so the shots are taken by ImageMagick's `import` on the same
// display the launcher draws on.
#pragma once

#include "zelk/testing/linux_side.h"
#include "zelk/testing/program_run.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zelk::testing {

struct Colour {
    int r = 0, g = 0, b = 0;
};
// The largest difference of one channel.
int colour_distance(Colour a, Colour b);

class Screenshot {
public:
    Screenshot(int width, int height, std::vector<std::uint8_t> rgb);
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] Colour at(int x, int y) const;

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> rgb_;
};

// The whole X display, also kept as a PNG at `png` for people to look at.
Screenshot take_screenshot(const std::filesystem::path& png);

// The launcher's top-level window as Windows and X see it.
struct WindowOnScreen {
    HWND window = nullptr;
    DWORD process_id = 0;
    std::wstring title;
    RECT client{};  // in screen (X display) coordinates
};
// The top-level window titled "Zelk Launcher", if one is open.
std::optional<WindowOnScreen> find_launcher_window();
// Waits up to `limit` for it; nothing when the program ended first or the
// time ran out.
std::optional<WindowOnScreen> wait_for_launcher_window(const StartedProgram& program,
                                                       std::chrono::milliseconds limit);
// The size that X gives the window of that title (`xwininfo -tree`), as
// "980x640"; nothing when X shows no window of that name.
std::optional<std::string> x_window_size(const std::string& title);

// Where the window's screenshots go: build/tests/window-shots.
std::filesystem::path window_shots_folder();

}  // namespace zelk::testing
