// Seeing the real launcher window the way a user does: its place on the X
// display (screenshots of the display: zelk/testing/screen.h).
#pragma once

#include "zelk/testing/linux_side.h"
#include "zelk/testing/program_run.h"
#include "zelk/testing/screen.h"

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>

namespace zelk::testing {

// The launcher's top-level window as Windows and X see it.
struct WindowOnScreen {
    HWND window = nullptr;
    DWORD process_id = 0;
    std::wstring title;
    RECT client{};  // in screen (X display) coordinates
};
// The launcher's top-level window titled "Zelk Launcher", if one is open (a
// message box of that title is not it).
std::optional<WindowOnScreen> find_launcher_window();
// Waits up to `limit` for it; nothing when the program ended first or the
// time ran out.
std::optional<WindowOnScreen> wait_for_launcher_window(const StartedProgram& program,
                                                       std::chrono::milliseconds limit);
// The pointer over a point of the window's client area (in its
// coordinates), and a click there.
void point_at(const WindowOnScreen& window, int x, int y);
void click_at(const WindowOnScreen& window, int x, int y);
// The pointer at the display's bottom left, under the launcher's window
// and left of the overlay tests' windows: no tooltip stays open because of
// where a test left it.
void point_away();

// Puts the pointer away when it goes, however the test ends.
struct PointerPutAway {
    PointerPutAway() = default;
    PointerPutAway(const PointerPutAway&) = delete;
    PointerPutAway& operator=(const PointerPutAway&) = delete;
    ~PointerPutAway();
};

// A message box on the display: its title and text as Windows holds them.
struct MessageBoxOnScreen {
    HWND box = nullptr;
    std::wstring title;
    std::wstring text;
};
// The message box of that process, if it shows one.
std::optional<MessageBoxOnScreen> find_message_box_of(DWORD process_id);
// Any message box titled "Zelk Launcher" on the display.
bool a_launcher_message_box_shows();
// Presses its OK button (an open-file dialog's Open) with the pointer, as a
// player does.
void press_ok(const MessageBoxOnScreen& box);
// Clicks the middle of a window or control.
void click_on(HWND control);
// A window's or control's text, as WM_GETTEXT gives it (also from another
// process).
std::wstring text_of(HWND window);

// The size that X gives the window of that title (`xwininfo -tree`), as
// "980x640"; nothing when X shows no window of that name.
std::optional<std::string> x_window_size(const std::string& title);

}  // namespace zelk::testing
