// The variables of the launcher's own environment that name a runner's
// files, each taken only when it names an absolute path.
#pragma once

#include <filesystem>
#include <optional>

namespace zelk {

struct LauncherEnvironment {
    std::optional<std::filesystem::path> larp_exe;
    std::optional<std::filesystem::path> larp_game_dir;
    std::optional<std::filesystem::path> larp_mods;
    std::optional<std::filesystem::path> larp_mods_dir;
    std::optional<std::filesystem::path> larp_data_dir;
    std::optional<std::filesystem::path> larp_cache_dir;
};

LauncherEnvironment read_launcher_environment();

// An environment variable of this process that names an absolute path.
std::optional<std::filesystem::path> absolute_environment_path(const wchar_t* name);

}  // namespace zelk
