// Seeing what users see: screenshots of the X display that the tests' Wine
// windows appear on, and keys and clicks sent to them. Wine starts a Linux
// program like any other, so the shots are taken by ImageMagick's `import`
// and the input is sent by `xdotool`, on the same display.
#pragma once

#include "zelk/testing/linux_side.h"
#include "zelk/testing/program_run.h"

#include "zelk/platform/unique_handle.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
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

// The whole X display, or a part of it (in display coordinates), also kept
// as a PNG at `png` for people to look at.
Screenshot take_screenshot(const std::filesystem::path& png, std::optional<RECT> part = std::nullopt);
// Every pixel black: the window has not shown a frame yet (Wine brings
// frames to the display a little after their present).
bool wholly_black(const Screenshot& shot);
// A window's client area in display coordinates, for take_screenshot.
RECT client_on_display(HWND window);

// Where the tests keep their screenshots: build/tests/window-shots.
std::filesystem::path window_shots_folder();

// Runs xdotool with these arguments; throws std::runtime_error when it fails.
ProgramResult run_xdotool(const std::vector<std::string>& arguments);

// The X window that shows a Wine window (Wine keeps its id as a window
// property, readable from any process), as xdotool takes it.
std::string x_window_of(HWND window);

// A visible top-level window of this process for input tests, with the
// window procedure given, at the right of the display (where the tests
// that hold `zelk_overlay_screen` put their windows).
class TestWindow {
public:
    explicit TestWindow(const wchar_t* title, WNDPROC procedure = ::DefWindowProcW);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    [[nodiscard]] HWND handle() const { return window_; }

private:
    HWND window_ = nullptr;
};

// Another program's window (Wine's notepad) in the foreground while this
// lives: a new Wine window takes it. Ends the program afterwards. Throws
// std::runtime_error when the program does not start or never takes the
// foreground.
class AnotherProgramInFront {
public:
    AnotherProgramInFront();
    ~AnotherProgramInFront();
    AnotherProgramInFront(const AnotherProgramInFront&) = delete;
    AnotherProgramInFront& operator=(const AnotherProgramInFront&) = delete;

private:
    void end();
    platform::UniqueProcessInformation started_;
};

// The display's keyboard layout while it lives ("fr", or "us" with the
// variant "intl" for dead keys), the one before it afterwards. Wine's
// processes read the new layout as X tells them of it.
class KeyboardLayout {
public:
    KeyboardLayout(const std::string& layout, const std::string& variant = "");
    ~KeyboardLayout();
    KeyboardLayout(const KeyboardLayout&) = delete;
    KeyboardLayout& operator=(const KeyboardLayout&) = delete;

private:
    std::string layout_, variant_;
};

// Clicks into the window, which makes it Wine's foreground window: with no
// window manager, X focus alone does not. True when it is the foreground
// window afterwards.
bool click_into_foreground(HWND window, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Clicks the window into the foreground and runs `work` (keys sent to it);
// runs both again when another window took the foreground meanwhile (a new
// Wine window of another test's program takes it, and with the keys: in a
// busy run several in a row), until a run keeps it or `limit` has passed,
// which only a window that never keeps the foreground reaches. True when a
// run ended with the window still in front (it never comes back unclicked,
// so it was in front all along).
bool in_foreground_while(HWND window, const std::function<void()>& work,
                         std::chrono::milliseconds limit = std::chrono::seconds(90));

// Runs `work` (xdotool, say) on a thread of its own while this thread
// handles its windows' messages, so input reaches them as it arrives.
void while_handling_messages(const std::function<void()>& work);
// Handles this thread's windows' messages for a while.
void handle_messages_for(std::chrono::milliseconds time);

}  // namespace zelk::testing
