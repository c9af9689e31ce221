// The system window with its OpenGL context, and the toolkit's event loop
// around the window's frames.
#pragma once

#include "gui/launcher_window.h"

#include <expected>
#include <string>

namespace zelk::gui {

// Opens "Zelk Launcher" (980 x 640 inside, at least 900 x 600), runs frames
// until it closes and returns 0, or 1 when the system could not show a
// frame; the error says why the window or its OpenGL context cannot be made.
std::expected<int, std::string> run_event_loop(LauncherWindow& window);

}  // namespace zelk::gui
