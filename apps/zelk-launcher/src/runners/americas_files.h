// What the launcher reads from AmericasLauncher (never writes), and the
// launch variables built from it and from the Profile.
#pragma once

#include "runners/launch_env.h"
#include "runners/profile.h"
#include "runners/runner_records.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace zelk {

struct AmericasLauncherFiles {
    std::filesystem::path folder;
    nlohmann::json config;          // config.json, null when missing or broken
    nlohmann::json launch_options;  // launch-options.json, likewise
};

AmericasLauncherFiles read_americas_files(const std::filesystem::path& folder);

// Where AmericasLauncher keeps its files for a user: the folder that
// --americas-dir stands in for.
inline std::filesystem::path americas_folder_under(const std::filesystem::path& local_app_data) {
    return local_app_data / L"AmericasLauncher";
}

LaunchEnv build_launch_env(const AmericasLauncherFiles& americas, const std::optional<std::string>& runner_id,
                           const Profile& profile);

InstalledVersion installed_version(const AmericasLauncherFiles& americas, const std::string& runner_id);

// The value as a path when present and absolute.
std::optional<std::filesystem::path> launch_env_path(const LaunchEnv& env, const std::string& name);

}  // namespace zelk
