// What a VODKA launcher-config.json names for its runner, read without
// looking at the disk: each path counts only when absolute. No OS needed.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>

namespace zelk {

struct VodkaConfigPaths {
    std::optional<std::filesystem::path> larp_exe;   // paths.larpExe
    std::optional<std::filesystem::path> mods_dir;   // paths.modsDir
    std::optional<std::filesystem::path> game_dir;   // paths.gameDir
};

VodkaConfigPaths vodka_config_paths(const nlohmann::json& document);

}  // namespace zelk
