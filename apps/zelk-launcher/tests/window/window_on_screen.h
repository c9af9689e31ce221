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
// The top-level window titled "Zelk Launcher", if one is open.
std::optional<WindowOnScreen> find_launcher_window();
// Waits up to `limit` for it; nothing when the program ended first or the
// time ran out.
std::optional<WindowOnScreen> wait_for_launcher_window(const StartedProgram& program,
                                                       std::chrono::milliseconds limit);
// The size that X gives the window of that title (`xwininfo -tree`), as
// "980x640"; nothing when X shows no window of that name.
std::optional<std::string> x_window_size(const std::string& title);

}  // namespace zelk::testing
