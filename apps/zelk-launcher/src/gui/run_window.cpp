#include "gui/run_window.h"

#include "gui/launcher_window.h"
#include "gui/native_window.h"
#include "gui/window_actions.h"
#include "main/console/launcher_folder.h"
#include "main/console/settings_file.h"
#include "main/entry/report_status.h"
#include "main/entry/standard_streams.h"
#include "runners/americas_files.h"
#include "runners/launcher_environment.h"
#include "runners/runner_contract.h"
#include "runners/runner_paths.h"
#include "zelk/platform/windows_text.h"

#include <fmt/format.h>

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

namespace zelk {
namespace {

// Started on its own (double-clicked) the launcher is the only process on
// its console: let the console go so that no empty console window stays.
// True when the console stays: a command prompt shares it.
bool keep_console_only_if_shared() {
    DWORD processes[4];
    if (::GetConsoleProcessList(processes, 4) >= 2) return true;
    ::FreeConsole();
    return false;
}

// Says why the window cannot start where the player sees it: in a message
// box when the launcher has no console of its own to say it in (it was
// double-clicked), else on the prompt's console as the console face would.
int cannot_start(bool console_kept, std::string_view reason) {
    const std::string text = fmt::format("The window cannot start: {}", reason);
    if (console_kept) {
        (void)write_standard_error(fmt::format("Zelk Launcher: {}\n", text));
    } else {
        const std::wstring wide = platform::wide_from_utf8(text);
        ::MessageBoxW(nullptr, wide.c_str(), L"Zelk Launcher", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    }
    return 1;
}

// Why LOCALAPPDATA gives no folder; nothing when it does.
std::optional<std::string> local_app_data_problem() {
    const auto value = platform::environment_variable(runner_contract::local_app_data_variable.c_str());
    if (!value)
        return std::string("LOCALAPPDATA, the folder where the launcher keeps its settings, is not set.");
    if (!absolute_environment_path(runner_contract::local_app_data_variable.c_str()))
        return fmt::format("LOCALAPPDATA, the folder where the launcher keeps its settings, is \"{}\", which is not "
                           "a full path.",
                           platform::utf8_from_wide(*value));
    return std::nullopt;
}

}  // namespace

int run_window(const InstallSetup& setup) {
    const bool console_kept = keep_console_only_if_shared();

    if (const auto problem = local_app_data_problem()) return cannot_start(console_kept, *problem);
    const auto local_app_data = absolute_environment_path(runner_contract::local_app_data_variable.c_str());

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
    const auto ended = gui::run_event_loop(window);
    if (!ended) return cannot_start(console_kept, ended.error());
    return *ended;
}

}  // namespace zelk
