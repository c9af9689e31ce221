// The card's texts that follow the window's state: what the runner list
// shows while it has no rows, and the busy line of a running action.
#pragma once

#include "main/entry/install_mode.h"

#include <string>

namespace zelk::gui {

// While scanning, "Looking for runners on this PC" with its animated dots;
// after a scan that found nothing, how to add a runner by hand.
std::string runner_list_placeholder(bool scanning, float t);

// What the action is doing, with the animated dots.
std::string busy_line(InstallMode action, float t);

}  // namespace zelk::gui
