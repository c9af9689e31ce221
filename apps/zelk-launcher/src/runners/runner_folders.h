// The folders a runner reads mods from, in its own order, the one that will
// supply the Zelk modules, module copies it will never load, and the
// save-data and shader-cache folders to impose on it. Nothing here creates a
// folder; a file that cannot be inspected counts as absent.
#pragma once

#include "runners/launch_env.h"
#include "runners/launcher_environment.h"
#include "runners/profile.h"
#include "runners/runner_kind.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zelk {

// The mods folder the user or a runner's launcher named: the profile's
// mods, LARP_MODS, LARP_MODS_DIR, the same two in the launch env, then the
// candidate's mods hint; the first that is an absolute path.
std::optional<std::filesystem::path> explicit_mods_folder(const Profile& profile,
                                                          const LauncherEnvironment& environment,
                                                          const LaunchEnv& launch_env,
                                                          const std::optional<std::filesystem::path>& mods_hint);

// The folders a runner of this kind reads, in reading order, each once
// (normalised_path_key). Only kinds 1 and 3 take the explicit folder in.
std::vector<std::filesystem::path> runner_mods_folders(RunnerKind kind, const std::filesystem::path& exe,
                                                       const std::filesystem::path& game_exe,
                                                       const std::filesystem::path& local_app_data,
                                                       const std::optional<std::filesystem::path>& explicit_folder);

// The first listed folder holding zelk.dll or zelk_host.dll, else the one
// the kind would load from; "This runner reads no mods folder." when there
// is none.
std::expected<std::filesystem::path, std::string> host_folder_of(RunnerKind kind, const std::filesystem::path& exe,
                                                                 const std::vector<std::filesystem::path>& folders);

// The explicit folder for kind 0 when the runner does not read it anyway
// (the runner is told it), otherwise the host folder.
std::filesystem::path mods_folder_of(RunnerKind kind, const std::optional<std::filesystem::path>& explicit_folder,
                                     const std::vector<std::filesystem::path>& folders,
                                     const std::filesystem::path& host_folder);

// zelk.dll and zelk_host.dll in the folders read after the host folder.
std::vector<std::filesystem::path> older_copies_of(const std::vector<std::filesystem::path>& folders,
                                                   const std::filesystem::path& host_folder);

// The Neo root, or for kind 0 the folder above the program's folder when it
// holds a "data" folder.
std::optional<std::filesystem::path> runner_root_of(RunnerKind kind, const std::filesystem::path& exe,
                                                    const std::optional<std::filesystem::path>& neo_root);

// Nothing: the runner keeps its own.
std::optional<std::filesystem::path> data_folder_of(RunnerKind kind, const Profile& profile,
                                                    const LauncherEnvironment& environment,
                                                    const LaunchEnv& launch_env,
                                                    const std::optional<std::filesystem::path>& runner_root,
                                                    const std::filesystem::path& local_app_data);
std::optional<std::filesystem::path> cache_folder_of(RunnerKind kind, const Profile& profile,
                                                     const LauncherEnvironment& environment,
                                                     const LaunchEnv& launch_env, const nlohmann::json& config,
                                                     const std::optional<std::filesystem::path>& neo_root,
                                                     const std::optional<std::filesystem::path>& runner_root,
                                                     const std::filesystem::path& local_app_data);

}  // namespace zelk
