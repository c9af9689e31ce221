// The environment a runner is started with: the launcher's own, changed so
// that the runner loads Zelk from the right folders and the host finds its
// files. No OS needed: texts are UTF-16 as Windows keeps them, so a value
// that is not valid Unicode passes through unchanged.
#pragma once

#include "runners/runner_records.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

// The paths a game start is built from.
struct GameStartPaths {
    std::filesystem::path game_folder;    // holds game_exe
    std::filesystem::path runner_folder;  // holds exe: the runner's working folder
    std::filesystem::path logs_folder;    // local_app_data + "larp/logs"
    std::filesystem::path game_log;       // the runner's output goes here
    std::filesystem::path host_log;       // where the host writes its startup errors
    std::filesystem::path client_module;  // mods_folder + "zelk.dll"
};

// Empty game or runner folder when game_exe or exe has no parent.
GameStartPaths game_start_paths(const ResolvedRunner& runner);

struct EnvironmentVariable {
    std::u16string name;
    std::u16string value;

    bool operator==(const EnvironmentVariable&) const = default;
};

using EnvironmentVariables = std::vector<EnvironmentVariable>;

// A process environment block ("NAME=value\0...\0\0") as its entries, in
// order. Names may begin with "=" (the per-drive current folders).
EnvironmentVariables parse_environment_block(std::u16string_view block);
// The block CreateProcess takes: entries sorted by name ignoring case,
// each ended by NUL, and one more NUL.
std::u16string environment_block(const EnvironmentVariables& variables);

// The launcher's environment with, in this order: the kind's switches
// removed; the runner's launch variables that name no folder and that the
// launcher's environment does not define; the kind's switches set;
// LOCALAPPDATA, LARP_GAME_DIR, LARP_GAME_EXE, ZELK_CLIENT_DLL, ZELK_RUNNER,
// ZELK_HOST_LOG; the mods folder variables the kind reads; LARP_DATA_DIR and
// LARP_CACHE_DIR when the runner imposes those folders. Names compare
// ignoring ASCII case; a later setting replaces an earlier one.
EnvironmentVariables game_environment(const EnvironmentVariables& launcher_environment, const ResolvedRunner& runner);

// The value of `name` (ignoring ASCII case), or nothing.
const std::u16string* find_variable(const EnvironmentVariables& variables, std::u16string_view name);

}  // namespace zelk
