// The window's one state record, owned by the UI thread, and the messages
// the workers send back to it.
#pragma once

#include "main/entry/channel.h"
#include "main/entry/install_mode.h"
#include "main/install/install_setup.h"
#include "main/release/download_progress.h"
#include "runners/americas_files.h"
#include "runners/profile.h"
#include "runners/runner_records.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zelk::gui {

using Clock = std::chrono::steady_clock;

// What is known about the chosen runner.
struct NotResolved {};
struct ResolveFailed {
    std::string message;
};
struct Ready {
    std::filesystem::path game_exe;
    std::filesystem::path host_folder;
    std::optional<std::string> note;
    std::size_t older_copies = 0;
    bool installed = false;
    // The Zelk build the install state file records, while installed.
    std::optional<std::uint32_t> installed_build;
};
using WindowStatus = std::variant<NotResolved, ResolveFailed, Ready>;

// Sent once by each worker.
struct RunnersFound {
    std::vector<ClassifiedCandidate> runners;
};
struct ActionDone {
    InstallMode action;
};
struct ActionFailed {
    std::string message;
};
using WorkerEvent = std::variant<RunnersFound, ActionDone, ActionFailed>;

struct LauncherWindow {
    bool selection_is_listed = false;
    std::size_t selected_index = 0;
    Receiver<std::string> progress_rx;
    Sender<WorkerEvent> event_tx;
    Receiver<WorkerEvent> event_rx;
    // How the action worker's download of zelk.dll comes in; the window
    // keeps the sending end to hand a clone to each action worker.
    Sender<DownloadProgress> download_tx;
    Receiver<DownloadProgress> download_rx;
    std::filesystem::path local_app_data;
    std::filesystem::path exe_dir;
    std::filesystem::path settings_path;
    AmericasLauncherFiles americas;
    std::vector<ClassifiedCandidate> runners;
    std::vector<std::string> lines;
    Profile profile;
    bool message_ok = false;
    std::optional<std::string> message;
    WindowStatus status = NotResolved{};
    Clock::time_point started_at = Clock::now();
    std::optional<Clock::time_point> close_at;
    bool scanning = false;
    std::optional<InstallMode> busy;
    std::optional<DownloadProgress> download;  // the latest figures while a download runs
    InstallSetup install_setup;                // where the actions install from
    // The chosen row is brought into the list's view when it is next drawn:
    // a choice made by "+ Add runner" or a scan may lie below what shows.
    bool scroll_to_chosen = false;
    // The pointer rests on a text whose whole form its tooltip shows: the
    // close after PLAY waits until the player has read it.
    bool reading_a_tooltip = false;
};

// Everything the window starts from; the rest of the record starts empty.
struct WindowStart {
    std::filesystem::path local_app_data;
    std::filesystem::path exe_dir;
    Profile profile;
    AmericasLauncherFiles americas;
    Receiver<std::string> progress_rx;
    InstallSetup install_setup;
};
LauncherWindow make_launcher_window(WindowStart start);

// The chosen row, when a row is chosen.
const ClassifiedCandidate* chosen_row(const LauncherWindow& window);
// The profile with `larp` set to the chosen row's program, when one is chosen.
Profile choice_of(const LauncherWindow& window);
std::vector<RunnerCandidate> candidates_of(const LauncherWindow& window);

}  // namespace zelk::gui
