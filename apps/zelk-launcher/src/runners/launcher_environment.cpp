#include "runners/launcher_environment.h"

#include "runners/runner_contract.h"
#include "runners/runner_paths.h"
#include "zelk/platform/windows_text.h"

namespace zelk {

std::optional<std::filesystem::path> absolute_environment_path(const wchar_t* name) {
    const auto value = platform::environment_variable(name);
    if (!value) return std::nullopt;
    return absolute_or_none(std::filesystem::path(*value));
}

LauncherEnvironment read_launcher_environment() {
    using namespace runner_contract;
    return LauncherEnvironment{
        .larp_exe = absolute_environment_path(larp_exe_variable.c_str()),
        .larp_game_dir = absolute_environment_path(larp_game_dir_variable.c_str()),
        .larp_mods = absolute_environment_path(larp_mods_variable.c_str()),
        .larp_mods_dir = absolute_environment_path(larp_mods_dir_variable.c_str()),
        .larp_data_dir = absolute_environment_path(larp_data_dir_variable.c_str()),
        .larp_cache_dir = absolute_environment_path(larp_cache_dir_variable.c_str()),
    };
}

}  // namespace zelk
