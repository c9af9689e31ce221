#include "gui/run_window.h"

#include "gui/launcher_window.h"
#include "gui/native_window.h"
#include "gui/window_actions.h"
#include "main/console/settings_file.h"
#include "main/entry/report_status.h"
#include "runners/americas_files.h"
#include "runners/profile.h"
#include "zelk/platform/windows_text.h"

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

std::filesystem::path launcher_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
    return std::filesystem::path(path).parent_path();
}

}  // namespace

int run_window() {
    release_console_unless_shared();

    const auto local_app_data_text = platform::environment_variable(L"LOCALAPPDATA");
    if (!local_app_data_text) return 1;
    const std::filesystem::path local_app_data(*local_app_data_text);
    if (!local_app_data.is_absolute()) return 1;

    const std::filesystem::path exe_dir = launcher_folder();
    // A missing or broken settings file is an empty choice, silently.
    Profile profile = read_profile(settings_path_under(local_app_data)).value_or(Profile{});

    auto [progress_tx, progress_rx] = make_channel<std::string>();
    install_progress_sender(std::move(progress_tx));

    gui::LauncherWindow window = gui::make_launcher_window({
        .local_app_data = local_app_data,
        .exe_dir = exe_dir,
        .profile = std::move(profile),
        .americas = read_americas_files(local_app_data / L"AmericasLauncher"),
        .progress_rx = std::move(progress_rx),
    });
    gui::start_scan(window);
    return gui::run_event_loop(window);
}

}  // namespace zelk
