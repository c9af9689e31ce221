#include "runners/vodka_config.h"

#include "runners/runner_paths.h"

namespace zelk {

VodkaConfigPaths vodka_config_paths(const nlohmann::json& document) {
    if (!document.is_object()) return {};
    const auto paths = document.find("paths");
    if (paths == document.end()) return {};
    return VodkaConfigPaths{
        .larp_exe = absolute_path_member(*paths, "larpExe"),
        .mods_dir = absolute_path_member(*paths, "modsDir"),
        .game_dir = absolute_path_member(*paths, "gameDir"),
    };
}

}  // namespace zelk
