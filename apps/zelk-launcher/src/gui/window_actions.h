// What the window's controls do, the two background workers, and how the
// UI thread takes in what the workers send back. Workers get copies of
// their inputs and talk back only through the two channels.
#pragma once

#include "gui/launcher_window.h"

#include <filesystem>
#include <string_view>

namespace zelk::gui {

// Starts the scan worker (discovery and classification).
void start_scan(LauncherWindow& window);
// Starts the action worker for PLAY, INSTALL ONLY or MODS FOLDER.
void start_action(LauncherWindow& window, InstallMode action);
void apply_event(LauncherWindow& window, WorkerEvent event);
// Frame steps 1 and 2: every pending progress line, the download's latest
// figures, then every pending worker event; never waits.
void drain_channels(LauncherWindow& window);

// The controls.
void scan_again(LauncherWindow& window);
void choose_row(LauncherWindow& window, std::size_t index);
void add_picked_runner(LauncherWindow& window, const std::filesystem::path& program);
void change_game(LauncherWindow& window, const std::filesystem::path& game);
// A click on a text that names a file or folder (gui/layout/named_path.h):
// shows the first reading that is there in Explorer, or failing that the
// folder the first would be in, on a worker of its own; what goes wrong
// arrives as an activity line. False when the text names nothing.
bool show_what_a_text_names(std::string_view text);

// The message shown after a successful action.
std::string_view done_message(InstallMode action);
inline constexpr auto close_delay_after_play = std::chrono::seconds(6);

}  // namespace zelk::gui
