// The records the rest of the launcher passes around about runners.
#pragma once

#include "runners/launch_env.h"
#include "runners/runner_kind.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zelk {

// A runner program found on the PC or named by the user.
struct RunnerCandidate {
    std::filesystem::path exe;                     // absolute
    std::string found_by;                          // shown after "from"
    std::optional<std::filesystem::path> mods_hint;  // named by the runner's own launcher
    std::optional<std::filesystem::path> game_hint;
};

struct ClassifiedCandidate {
    RunnerCandidate candidate;
    std::expected<RunnerKind, std::string> kind_or_error;
};

// The AmericasLauncher runner id and the version AmericasLauncher reports.
struct InstalledVersion {
    std::string id;
    std::string version;  // "not reported" when missing or not a string
};

// Everything install and launch need about the chosen runner.
struct ResolvedRunner {
    std::filesystem::path exe;
    std::filesystem::path game_exe;
    std::filesystem::path local_app_data;
    std::filesystem::path mods_folder;
    std::filesystem::path host_folder;
    std::vector<std::filesystem::path> older_copies;
    std::optional<std::filesystem::path> data_folder;
    std::optional<std::filesystem::path> cache_folder;
    std::optional<InstalledVersion> installed_version;
    LaunchEnv launch_env;
    RunnerKind kind = RunnerKind::LarpCity;  // never NoModLoader
};

// A path's text with ASCII letters lowered and "/" turned into "\", for
// telling whether two paths are the same program or folder.
std::string normalised_path_key(const std::filesystem::path& path);
// Whether two paths name the same program: their keys are equal.
bool is_same_program(const std::filesystem::path& a, const std::filesystem::path& b);

// Adds a candidate unless its program is already listed; a listed one only
// gains the mods hint when it has none yet.
void add_candidate(std::vector<RunnerCandidate>& list, RunnerCandidate candidate);

}  // namespace zelk
