#include "runners/runner_folders.h"

#include "runners/americas_files.h"
#include "runners/runner_contract.h"
#include "runners/runner_paths.h"
#include "runners/runner_records.h"
#include "zelk/platform/file_kind.h"

#include <algorithm>
#include <initializer_list>

namespace zelk {
namespace {

using std::filesystem::path;
using namespace runner_contract;

// Written with a forward slash, as the runners spell them.
constexpr AsciiName mods_folder_name{"mods"};
constexpr AsciiName larp_mods_under_local{"larp/mods"};
constexpr AsciiName darner_mods_under_local{"darner/mods"};
constexpr AsciiName jaxe_mods_under_local{"jaxe/mods"};
constexpr AsciiName revictory_mods_under_local{"revictory/mods"};
constexpr AsciiName victory_mods_under_local{"victory/mods"};
constexpr AsciiName larp_under_local{"larp"};
constexpr AsciiName data_folder_name{"data"};
constexpr AsciiName cache_folder_name{"cache"};
constexpr AsciiName created_pipelines_file{"pipelines/created-pipelines.bin"};
constexpr AsciiName bin_folder_name{"bin"};

std::optional<path> first_present(std::initializer_list<std::optional<path>> sources) {
    for (const auto& source : sources)
        if (source) return source;
    return std::nullopt;
}

std::optional<path> mods_under(const std::optional<path>& folder) {
    if (!folder) return std::nullopt;
    return *folder / mods_folder_name.wide();
}

bool holds_a_module(const path& folder) {
    return platform::is_existing_regular_file(folder / client_module.wide()) ||
           platform::is_existing_regular_file(folder / host_module.wide());
}

// The folder the LARP kinds keep their data and cache under when no runner
// root says otherwise.
path larp_home(const std::optional<path>& runner_root, const path& local_app_data) {
    return runner_root ? *runner_root : local_app_data / larp_under_local.wide();
}

bool is_larp_kind(RunnerKind kind) { return kind == RunnerKind::LarpCity || kind == RunnerKind::LarpWithModApi; }

}  // namespace

std::optional<path> explicit_mods_folder(const Profile& profile, const LauncherEnvironment& environment,
                                         const LaunchEnv& launch_env, const std::optional<path>& mods_hint) {
    return first_present({absolute_or_none(profile.mods), environment.larp_mods, environment.larp_mods_dir,
                          launch_env_path(launch_env, std::string(larp_mods_variable.text())),
                          launch_env_path(launch_env, std::string(larp_mods_dir_variable.text())),
                          // Named by the runner's own launcher: taken as it is.
                          mods_hint});
}

std::vector<path> runner_mods_folders(RunnerKind kind, const path& exe, const path& game_exe,
                                      const path& local_app_data, const std::optional<path>& explicit_folder) {
    const std::optional<path> program_folder = parent_folder(exe);
    const std::optional<path> folder_above = program_folder ? parent_folder(*program_folder) : std::nullopt;
    const auto under_local = [&](const auto& name) { return std::optional<path>(local_app_data / name.wide()); };

    std::vector<std::optional<path>> listed;
    switch (kind) {
        case RunnerKind::LarpCity:
        case RunnerKind::MiniXS:
            listed = {mods_under(folder_above), mods_under(program_folder), under_local(larp_mods_under_local)};
            break;
        case RunnerKind::LarpWithModApi:
            listed = {explicit_folder ? explicit_folder : under_local(larp_mods_under_local)};
            break;
        case RunnerKind::Vodka: listed = {explicit_folder, mods_under(program_folder)}; break;
        case RunnerKind::Darner:
            listed = {mods_under(folder_above), mods_under(program_folder), under_local(darner_mods_under_local)};
            break;
        case RunnerKind::Jaxe:
            listed = {mods_under(folder_above), mods_under(program_folder), under_local(jaxe_mods_under_local)};
            break;
        case RunnerKind::ReVIctory:
            listed = {mods_under(parent_folder(game_exe)), under_local(revictory_mods_under_local)};
            break;
        case RunnerKind::Victory: listed = {under_local(victory_mods_under_local)}; break;
        case RunnerKind::NoModLoader: break;
    }

    std::vector<path> folders;
    std::vector<std::string> keys;
    for (auto& folder : listed) {
        if (!folder) continue;
        std::string key = normalised_path_key(*folder);
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        keys.push_back(std::move(key));
        folders.push_back(std::move(*folder));
    }
    return folders;
}

std::expected<path, std::string> host_folder_of(RunnerKind kind, const path& exe, const std::vector<path>& folders) {
    const auto holding = std::find_if(folders.begin(), folders.end(), holds_a_module);
    if (holding != folders.end()) return *holding;

    std::optional<path> chosen;
    switch (kind) {
        case RunnerKind::LarpWithModApi:
        case RunnerKind::ReVIctory:
        case RunnerKind::Victory:
            if (!folders.empty()) chosen = folders.back();
            break;
        case RunnerKind::Vodka:
            if (!folders.empty()) chosen = folders.front();
            break;
        case RunnerKind::LarpCity:
        case RunnerKind::MiniXS:
        case RunnerKind::Darner:
        case RunnerKind::Jaxe:
            // A program in bin loads from the mods folder beside bin.
            if (const auto program_folder = parent_folder(exe)) {
                chosen = file_name_equals(*program_folder, bin_folder_name.text()) ? mods_under(parent_folder(*program_folder))
                                                                                   : mods_under(program_folder);
            }
            break;
        case RunnerKind::NoModLoader: break;
    }
    if (!chosen) return std::unexpected(std::string("This runner reads no mods folder."));
    return std::move(*chosen);
}

path mods_folder_of(RunnerKind kind, const std::optional<path>& explicit_folder, const std::vector<path>& folders,
                    const path& host_folder) {
    if (kind == RunnerKind::LarpCity && explicit_folder &&
        std::find(folders.begin(), folders.end(), *explicit_folder) == folders.end())
        return *explicit_folder;
    return host_folder;
}

std::vector<path> older_copies_of(const std::vector<path>& folders, const path& host_folder) {
    std::vector<path> copies;
    const auto host = std::find(folders.begin(), folders.end(), host_folder);
    if (host == folders.end()) return copies;
    for (auto folder = std::next(host); folder != folders.end(); ++folder) {
        for (const auto& module : {client_module.wide(), host_module.wide()}) {
            path copy = *folder / module;
            if (platform::is_existing_regular_file(copy)) copies.push_back(std::move(copy));
        }
    }
    return copies;
}

std::optional<path> runner_root_of(RunnerKind kind, const path& exe, const std::optional<path>& neo_root) {
    if (neo_root) return neo_root;
    if (kind != RunnerKind::LarpCity) return std::nullopt;
    const auto program_folder = parent_folder(exe);
    const auto folder_above = program_folder ? parent_folder(*program_folder) : std::nullopt;
    if (folder_above && platform::is_existing_folder(*folder_above / data_folder_name.wide())) return folder_above;
    return std::nullopt;
}

std::optional<path> data_folder_of(RunnerKind kind, const Profile& profile, const LauncherEnvironment& environment,
                                   const LaunchEnv& launch_env, const std::optional<path>& runner_root,
                                   const path& local_app_data) {
    if (auto named = first_present({absolute_or_none(profile.data), environment.larp_data_dir,
                                    launch_env_path(launch_env, std::string(larp_data_dir_variable.text()))}))
        return named;
    if (is_larp_kind(kind)) return larp_home(runner_root, local_app_data) / data_folder_name.wide();
    return std::nullopt;
}

std::optional<path> cache_folder_of(RunnerKind kind, const Profile& profile, const LauncherEnvironment& environment,
                                    const LaunchEnv& launch_env, const nlohmann::json& config,
                                    const std::optional<path>& neo_root, const std::optional<path>& runner_root,
                                    const path& local_app_data) {
    if (auto named = first_present({absolute_or_none(profile.cache), environment.larp_cache_dir,
                                    launch_env_path(launch_env, std::string(larp_cache_dir_variable.text()))}))
        return named;
    if (!is_larp_kind(kind)) return std::nullopt;
    if (!neo_root && config.is_object()) {
        // AmericasLauncher's cache counts once it has really been used.
        const auto custom = config.find("CustomCacheDir");
        if (custom != config.end()) {
            if (auto folder = absolute_path_in(*custom);
                folder && platform::is_existing_regular_file(*folder / created_pipelines_file.wide()))
                return folder;
        }
    }
    return larp_home(runner_root, local_app_data) / cache_folder_name.wide();
}

}  // namespace zelk
