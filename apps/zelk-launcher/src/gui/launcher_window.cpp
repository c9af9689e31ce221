#include "gui/launcher_window.h"

#include "main/console/settings_file.h"

namespace zelk::gui {

LauncherWindow make_launcher_window(WindowStart start) {
    auto [event_tx, event_rx] = make_channel<WorkerEvent>();
    auto [download_tx, download_rx] = make_channel<DownloadProgress>();
    return LauncherWindow{
        .progress_rx = std::move(start.progress_rx),
        .event_tx = std::move(event_tx),
        .event_rx = std::move(event_rx),
        .download_tx = std::move(download_tx),
        .download_rx = std::move(download_rx),
        .local_app_data = start.local_app_data,
        .exe_dir = std::move(start.exe_dir),
        .settings_path = settings_path_under(start.local_app_data),
        .americas = std::move(start.americas),
        .profile = std::move(start.profile),
        .started_at = Clock::now(),
        .install_setup = std::move(start.install_setup),
    };
}

const ClassifiedCandidate* chosen_row(const LauncherWindow& window) {
    if (!window.selection_is_listed || window.selected_index >= window.runners.size()) return nullptr;
    return &window.runners[window.selected_index];
}

Profile choice_of(const LauncherWindow& window) {
    Profile choice = window.profile;
    if (const ClassifiedCandidate* row = chosen_row(window)) choice.larp = row->candidate.exe;
    return choice;
}

std::vector<RunnerCandidate> candidates_of(const LauncherWindow& window) {
    std::vector<RunnerCandidate> candidates;
    candidates.reserve(window.runners.size());
    for (const ClassifiedCandidate& row : window.runners) candidates.push_back(row.candidate);
    return candidates;
}

}  // namespace zelk::gui
