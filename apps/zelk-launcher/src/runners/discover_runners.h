// Finding the runner programs on this PC, in a fixed order, each labelled
// with where it was found. Never fails: unreadable places are skipped.
#pragma once

#include "runners/americas_files.h"
#include "runners/runner_records.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zelk {

// AmericasLauncher's choice, its configuration, VODKA's configuration under
// APPDATA, the launcher's folder and the one above it, then the VODKA
// configurations beside the programs found. Only runner program names stay.
std::vector<RunnerCandidate> discover_runners(const AmericasLauncherFiles& americas,
                                              const std::filesystem::path& launcher_folder);

// The runner that AmericasLauncher itself would start.
struct AmericasSelection {
    std::filesystem::path program;
    std::string id;
};
// Nothing, the selected program, or "Several LARP runners found; run
// launcher.bat --setup to choose one."
std::expected<std::optional<AmericasSelection>, std::string> americas_selected_runner(
    const AmericasLauncherFiles& americas);

// The larp.exe of an AmericasLauncher runner id under its sources folder.
std::optional<std::filesystem::path> americas_runner_program(const AmericasLauncherFiles& americas,
                                                             const std::string& runner_id);

// The runner programs in the folder, its "bin" and its "target/release"
// subfolders, in that order and in discovery's name order.
std::vector<std::filesystem::path> programs_in_folder(const std::filesystem::path& folder);

// Adds the runner that one VODKA launcher-config.json names, with its mods
// and game hints; a file that cannot be read changes nothing.
void read_vodka_config(const std::filesystem::path& config_file, std::vector<RunnerCandidate>& list);

// How many entries of a folder the scan of the launcher's folder and the
// one above it examines.
inline constexpr std::size_t scanned_entries_limit = 200;

}  // namespace zelk
