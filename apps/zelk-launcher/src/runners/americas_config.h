// What AmericasLauncher's config.json says about its runners and the game,
// read without looking at the disk. Values of another type, empty strings
// and relative paths where absolute ones are due count as absent. No OS
// needed: discovery and resolution check what the paths name.
#pragma once

#include "runners/americas_files.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

// 1 to 64 ASCII letters, digits, "-" and "_": an id that can name a folder
// under AmericasLauncher's "sources" and nothing else.
bool is_valid_runner_id(std::string_view id);

// The runner id that SelectedRunnerId or OneClickRunnerId names, when valid.
std::optional<std::string> americas_chosen_id(const nlohmann::json& config, std::string_view key);

// The ids tried when neither choice leads to a program: the built-in ids and
// the valid keys of InstalledVersions, in byte order, each once.
std::vector<std::string> americas_tried_ids(const nlohmann::json& config);

// Every string of the document, down to six levels deep, that names an
// absolute path, in document order, each path once (normalised_path_key).
std::vector<std::filesystem::path> paths_named_in_config(const nlohmann::json& config);

// The folder whose "sources" holds AmericasLauncher's runners: CustomRunnersDir,
// else AmericasLauncher's own folder.
std::filesystem::path americas_runners_base(const AmericasLauncherFiles& americas);

// GameFolder, when absolute.
std::optional<std::filesystem::path> americas_game_folder(const nlohmann::json& config);
// GameExe: absolute as it is, or a bare file name in GameFolder.
std::optional<std::filesystem::path> americas_game_exe(const nlohmann::json& config);

}  // namespace zelk
