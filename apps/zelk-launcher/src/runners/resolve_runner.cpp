#include "runners/resolve_runner.h"

#include "runners/americas_config.h"
#include "runners/classify_runner.h"
#include "runners/discover_runners.h"
#include "runners/kind_rules.h"
#include "runners/launcher_environment.h"
#include "runners/runner_contract.h"
#include "runners/runner_folders.h"
#include "runners/runner_paths.h"
#include "zelk/platform/file_kind.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/path_text.h"

#include <fmt/format.h>

#include <algorithm>

namespace zelk {
namespace {

using nlohmann::json;
using std::filesystem::path;
using namespace runner_contract;

struct ChosenProgram {
    path program;
    std::optional<std::string> runner_id;  // only AmericasLauncher's own choice has one
};

std::unexpected<std::string> failure(std::string message) { return std::unexpected(std::move(message)); }

std::expected<ChosenProgram, std::string> choose_program(
    const Profile& options, const LauncherEnvironment& environment,
    const std::expected<std::optional<AmericasSelection>, std::string>& selection,
    const std::vector<RunnerCandidate>& candidates) {
    std::optional<path> named = absolute_or_none(options.larp);
    if (!named) named = environment.larp_exe;
    if (named) {
        if (!has_exe_extension(*named) || !platform::is_existing_regular_file(*named))
            return failure(fmt::format("Not a runner program: {}", text::utf8_of_path(*named)));
        ChosenProgram chosen{*named, std::nullopt};
        // The program AmericasLauncher names, even when named in another
        // letter case or with other slashes.
        if (selection && *selection && is_same_program((*selection)->program, chosen.program))
            chosen.runner_id = (*selection)->id;
        return chosen;
    }
    if (!selection) return failure(selection.error());
    if (*selection) return ChosenProgram{(*selection)->program, (*selection)->id};
    if (candidates.empty())
        return failure(
            "No runner found. Run launcher.bat --setup and pick your runner's program (larp.exe, vodka.exe, "
            "victory.exe...).");
    if (candidates.size() > 1) return failure("Several runners found; run launcher.bat --setup to choose one.");
    return ChosenProgram{candidates.front().exe, std::nullopt};
}

// An executable that is not a runner program.
std::expected<path, std::string> strictly_checked_game(const path& game) {
    if (counts_as_absolute(game) && has_exe_extension(game) && platform::is_existing_regular_file(game) &&
        !is_runner_program_name(game))
        return game;
    return failure(fmt::format("Invalid game executable: {}", text::utf8_of_path(game)));
}

bool passes_quiet_check(const path& game) {
    return counts_as_absolute(game) && has_exe_extension(game) && platform::is_existing_regular_file(game);
}

// The first source present wins; the first three are the user's or the
// runner launcher's own word, so a wrong path there is an error rather
// than a reason to look further.
std::expected<path, std::string> find_game_executable(const Profile& options, const LauncherEnvironment& environment,
                                                      const RunnerCandidate* candidate,
                                                      const AmericasLauncherFiles& americas, const path& program) {
    if (const auto game = absolute_or_none(options.game)) return strictly_checked_game(*game);
    if (environment.larp_game_dir) return strictly_checked_game(*environment.larp_game_dir / game_executable.wide());
    if (candidate && candidate->game_hint) return strictly_checked_game(*candidate->game_hint);

    const std::optional<path> game_folder = americas_game_folder(americas.config);
    std::vector<path> quietly_tried;
    if (auto game = americas_game_exe(americas.config)) quietly_tried.push_back(std::move(*game));
    if (game_folder) quietly_tried.push_back(*game_folder / game_executable.wide());
    if (const auto program_folder = parent_folder(program))
        quietly_tried.push_back(*program_folder / game_executable.wide());
    for (const path& game : quietly_tried)
        if (passes_quiet_check(game)) return strictly_checked_game(game);
    return failure("No game executable found. Select your existing game EXE.");
}

}  // namespace

std::optional<path> neo_root_of(const path& program) {
    const auto program_folder = parent_folder(program);
    const auto root = program_folder ? parent_folder(*program_folder) : std::nullopt;
    if (root && platform::is_existing_regular_file(*root / neo_marker.wide())) return root;
    return std::nullopt;
}

std::expected<ResolvedRunner, std::string> resolve_runner(const Profile& options, const AmericasLauncherFiles& americas,
                                                          const path& local_app_data,
                                                          const std::vector<RunnerCandidate>& candidates) {
    const LauncherEnvironment environment = read_launcher_environment();
    const auto selection = americas_selected_runner(americas);
    auto chosen = choose_program(options, environment, selection, candidates);
    if (!chosen) return std::unexpected(std::move(chosen.error()));

    ResolvedRunner runner;
    runner.exe = chosen->program;
    runner.launch_env = build_launch_env(americas, chosen->runner_id, options);

    // The candidate of the same program keeps the hints its launcher gave,
    // whatever the letter case the program was named in.
    const auto listed = std::find_if(candidates.begin(), candidates.end(), [&](const RunnerCandidate& candidate) {
        return is_same_program(candidate.exe, runner.exe);
    });
    const RunnerCandidate* candidate = listed == candidates.end() ? nullptr : &*listed;

    auto kind = classify_runner(runner.exe);
    if (!kind) return std::unexpected(std::move(kind.error()));
    if (*kind == RunnerKind::NoModLoader)
        return failure(fmt::format("{}: {}", text::utf8_of_path(runner.exe), *kind_advice(*kind)));
    runner.kind = *kind;

    auto game = find_game_executable(options, environment, candidate, americas, runner.exe);
    if (!game) return std::unexpected(std::move(game.error()));
    runner.game_exe = std::move(*game);

    const std::optional<path> neo_root = neo_root_of(runner.exe);
    if (const auto named = absolute_or_none(options.local_app_data)) runner.local_app_data = *named;
    else if (neo_root) runner.local_app_data = *neo_root / neo_local_folder.wide();
    else runner.local_app_data = local_app_data;

    const std::optional<path> explicit_folder = explicit_mods_folder(
        options, environment, runner.launch_env, candidate ? candidate->mods_hint : std::nullopt);
    const std::vector<path> folders =
        runner_mods_folders(runner.kind, runner.exe, runner.game_exe, runner.local_app_data, explicit_folder);
    auto host_folder = host_folder_of(runner.kind, runner.exe, folders);
    if (!host_folder) return std::unexpected(std::move(host_folder.error()));
    runner.host_folder = std::move(*host_folder);
    runner.mods_folder = mods_folder_of(runner.kind, explicit_folder, folders, runner.host_folder);
    runner.older_copies = older_copies_of(folders, runner.host_folder);
    const std::optional<path> runner_root = runner_root_of(runner.kind, runner.exe, neo_root);
    runner.data_folder = data_folder_of(runner.kind, options, environment, runner.launch_env, runner_root,
                                        runner.local_app_data);
    runner.cache_folder = cache_folder_of(runner.kind, options, environment, runner.launch_env, americas.config,
                                          neo_root, runner_root, runner.local_app_data);

    if (chosen->runner_id) runner.installed_version = installed_version(americas, *chosen->runner_id);
    return runner;
}

}  // namespace zelk
