// Everything inside the card, top to bottom: the runner list, the status of
// the chosen runner, the message box and the three big buttons.
#pragma once

#include "gui/launcher_window.h"
#include "gui/layout/shapes.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace zelk::gui {

// The file picker the card's controls use; the real one is a modal system
// dialog, a benchmark passes one that never opens.
using PickProgram = std::function<std::optional<std::filesystem::path>(std::string_view title)>;

// Lays the contents out in the current toolkit window, whose area is
// `content` (screen coordinates), and acts on the clicks.
void draw_card_contents(LauncherWindow& window, Rect content, float t, const PickProgram& pick);

}  // namespace zelk::gui
