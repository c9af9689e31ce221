// The last step of "play": the runner started windowless with the game log
// as its output and the environment it and the host expect; and the mods
// folder, or any file or folder the window names, shown in Explorer.
#pragma once

#include "runners/runner_records.h"

#include <expected>
#include <filesystem>
#include <string>

namespace zelk {

// Appends a header to LOCALAPPDATA\larp\logs\zelk-launcher.log (under the
// runner's local_app_data), starts the runner from its own folder with its
// start arguments, standard input from the null device and standard output
// and error into that log, and does not wait for it. Reports where the
// host writes its startup errors.
std::expected<void, std::string> start_game(const ResolvedRunner& runner);

// Creates the folder when missing and starts SystemRoot\explorer.exe on it,
// without waiting. Reports nothing.
std::expected<void, std::string> open_mods_folder(const std::filesystem::path& mods_folder);

// Shows a file or folder in SystemRoot\explorer.exe, without waiting: a file
// selected in its folder, a folder opened, and for what is not there (yet)
// the folder it would be in, when that is. Reports nothing.
std::expected<void, std::string> show_in_explorer(const std::filesystem::path& target);

}  // namespace zelk
