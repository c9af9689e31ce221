#include "main/console/console_flow.h"

#include "main/console/console_picker.h"
#include "main/console/download_line.h"
#include "main/console/launcher_folder.h"
#include "main/console/settings_file.h"
#include "main/entry/install_mode.h"
#include "main/entry/report_status.h"
#include "main/entry/standard_streams.h"
#include "main/install/host_package.h"
#include "main/install/install_and_launch.h"
#include "runners/americas_files.h"
#include "runners/classify_runner.h"
#include "runners/discover_runners.h"
#include "runners/launcher_environment.h"
#include "runners/resolve_runner.h"
#include "runners/runner_contract.h"
#include "runners/runner_paths.h"
#include "runners/runner_report.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/path_text.h"

#include <fmt/format.h>

namespace zelk {
namespace {

using std::filesystem::path;

using Resolution = std::expected<ResolvedRunner, std::string>;

std::expected<void, std::string> run_host_package_check() {
    if (auto verified = verify_host_package(); !verified) return verified;
    report_status("Bundled Zelk host verified (API v4).");
    return {};
}

InstallMode install_mode_of(const CommandLineOptions& options) {
    if (options.open_mods) return InstallMode::OpenModsFolder;
    if (options.install_only) return InstallMode::InstallOnly;
    return InstallMode::Play;
}

void print_runner_list(const std::vector<RunnerCandidate>& candidates) {
    if (candidates.empty()) {
        report_status("No runners found. Run launcher.bat --setup and pick your runner's program.");
        return;
    }
    for (const RunnerCandidate& candidate : candidates) {
        const auto kind = classify_runner(candidate.exe);
        if (!kind) {
            report_status(kind.error());
            continue;
        }
        const auto advice = kind_advice(*kind);
        report_status(fmt::format("{} | {} | from {}{}", kind_display_name(*kind),
                                  text::utf8_of_path(candidate.exe), candidate.found_by,
                                  advice ? fmt::format(" | {}", *advice) : std::string()));
    }
}

// Asked for when the user said --setup, or when nothing resolved and a
// person at a console can answer; a script or a given profile gets the
// error instead.
bool runs_interactive_setup(const CommandLineOptions& options, bool resolved) {
    if (options.setup) return true;
    return !resolved && !options.check && !options.profile && standard_input_is_console();
}

struct SetupInputs {
    const AmericasLauncherFiles& americas;
    const path& local_app_data;
    const std::vector<RunnerCandidate>& candidates;
    const path& settings_file;
};

// The picker, a game-executable question when only that is missing, and
// the save of the answers into the launcher's own settings file.
Resolution run_interactive_setup(Profile profile, const std::optional<path>& mods_as_loaded,
                                 const Resolution& first_resolution, const SetupInputs& inputs) {
    const auto resolve = [&] { return resolve_runner(profile, inputs.americas, inputs.local_app_data, inputs.candidates); };
    if (!first_resolution) report_status(first_resolution.error());
    report_status("Only the Zelk launcher's own settings are saved.");

    auto picked = pick_runner_in_console(inputs.candidates);
    if (!picked) return std::unexpected(std::move(picked.error()));
    profile.larp = std::move(*picked);

    if (const Resolution second = resolve(); !second && second.error().find("game executable") != std::string::npos) {
        auto game = prompt_absolute_path(fmt::format("Game executable ({})", runner_contract::game_executable.text()));
        if (!game) return std::unexpected(std::move(game.error()));
        profile.game = std::move(*game);
    }
    Resolution third = resolve();
    if (!third) return third;

    // A --mods-dir folder serves this run only.
    profile.mods = mods_as_loaded;
    if (auto saved = save_settings(profile, inputs.settings_file); !saved) return std::unexpected(std::move(saved.error()));
    return third;
}

// A person watching a console sees the download come in on one line that
// rewrites itself; a file or pipe gets nothing of it.
void show_download_on_console(const DownloadProgress& progress) {
    if (progress.ended) erase_console_progress_line();
    else show_console_progress_line(console_download_line(progress));
}

}  // namespace

std::expected<void, std::string> run_console_flow(const CommandLineOptions& options, const InstallSetup& setup) {
    if (options.verify_host_package) return run_host_package_check();

    const std::optional<path> local_app_data =
        absolute_environment_path(runner_contract::local_app_data_variable.c_str());
    if (!local_app_data) return std::unexpected(std::string("Windows LOCALAPPDATA is unavailable."));
    const path settings_file = settings_path_under(*local_app_data);

    auto profile = options.profile ? read_profile(*options.profile) : load_settings_for_console(settings_file);
    if (!profile) return std::unexpected(std::move(profile.error()));
    const std::optional<path> mods_as_loaded = profile->mods;
    if (options.mods_dir) profile->mods = options.mods_dir;

    const AmericasLauncherFiles americas =
        read_americas_files(options.americas_dir.value_or(americas_folder_under(*local_app_data)));
    const auto folder = launcher_folder();
    if (!folder) return std::unexpected(folder.error());
    const std::vector<RunnerCandidate> candidates = discover_runners(americas, *folder);

    if (options.list) {
        print_runner_list(candidates);
        return {};
    }

    if (options.runner) profile->larp = options.runner;
    Resolution runner = resolve_runner(*profile, americas, *local_app_data, candidates);
    if (runs_interactive_setup(options, runner.has_value()))
        runner = run_interactive_setup(*profile, mods_as_loaded, runner,
                                       SetupInputs{americas, *local_app_data, candidates, settings_file});
    if (!runner) return std::unexpected(std::move(runner.error()));

    print_runner_report(*runner);
    if (options.check) return {};
    return install_and_launch(*runner, install_mode_of(options), setup, show_download_on_console);
}

}  // namespace zelk
