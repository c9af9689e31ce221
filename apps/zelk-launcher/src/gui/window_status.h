// Turning the current choice into what the status panel shows, and choosing
// a row after each scan.
#pragma once

#include "gui/launcher_window.h"

namespace zelk::gui {

// Resolves the chosen row on the UI thread: resolution only reads, and the
// classification memo spares it every program read after the first.
void refresh_status(LauncherWindow& window);
void reselect_after_scan(LauncherWindow& window);

}  // namespace zelk::gui
