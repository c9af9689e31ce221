// The card's texts that follow the window's state: what the runner list
// shows while it has no rows, the busy line of a running action, and the
// note about older copies of Zelk.
#pragma once

#include "main/entry/install_mode.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::gui {

// While scanning, "Looking for runners on this PC" with its animated dots;
// after a scan that found nothing, how to add a runner by hand.
std::string runner_list_placeholder(bool scanning, float t);

// What the action is doing, with the animated dots.
std::string busy_line(InstallMode action, float t);

// Under a ready runner's status, when module copies lie in folders it reads
// after the one it loads from.
std::optional<std::string_view> older_copies_note(std::size_t older_copies);

// In the card's corner: the launcher's version line, and for a chosen
// runner with Zelk installed the build its install state records.
std::string card_corner_text(std::string_view version_line, std::optional<std::uint32_t> installed_build);

}  // namespace zelk::gui
