#include "gui/run_window.h"

#include "gui/launcher_window.h"
#include "gui/native_window.h"
#include "gui/window_actions.h"
#include "main/console/launcher_folder.h"
#include "main/console/settings_file.h"
#include "main/entry/report_status.h"
#include "runners/americas_files.h"
#include "runners/launcher_environment.h"
#include "runners/runner_contract.h"
#include "runners/runner_paths.h"

#include <windows.h>

#include <filesystem>
#include <string>

namespace zelk {
namespace {

// Started on its own (double-clicked) the launcher is the only process on
// its console: let the console go so that no empty console window stays.
void release_console_unless_shared() {
    DWORD processes[4];
    if (::GetConsoleProcessList(processes, 4) < 2) ::FreeConsole();
}

}  // namespace

int run_window(const InstallSetup& setup) {
    release_console_unless_shared();

    const auto local_app_data = absolute_environment_path(runner_contract::local_app_data_variable.c_str());
    if (!local_app_data) return 1;

    // Without its own folder the launcher still shows the other places.
    const std::filesystem::path exe_dir = launcher_folder().value_or(std::filesystem::path());
    Profile profile = load_settings_for_window(settings_path_under(*local_app_data));

    auto [progress_tx, progress_rx] = make_channel<std::string>();
    install_progress_sender(std::move(progress_tx));

    gui::LauncherWindow window = gui::make_launcher_window({
        .local_app_data = *local_app_data,
        .exe_dir = exe_dir,
        .profile = std::move(profile),
        .americas = read_americas_files(americas_folder_under(*local_app_data)),
        .progress_rx = std::move(progress_rx),
        .install_setup = setup,
    });
    gui::start_scan(window);
    return gui::run_event_loop(window);
}

}  // namespace zelk
