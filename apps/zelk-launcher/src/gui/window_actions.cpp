/*
 * Carries out what the window's controls ask for. The UI thread copies what a job needs into an
 * inputs struct, start_worker hands that to a detached thread, and the result comes back as a
 * WorkerEvent that apply_event turns into window state. start_scan and start_action set the
 * scanning or busy mark before the thread exists and the event clears it, so a worker that ended
 * without sending would leave the window waiting. Showing a file in Explorer also runs on a
 * thread, but it sends no event and reports failures through report_status.
 */
#include "gui/window_actions.h"

#include "gui/layout/named_path.h"
#include "gui/layout/text_rules.h"
#include "gui/window_status.h"
#include "main/console/settings_file.h"
#include "main/entry/report_status.h"
#include "main/install/game_start.h"
#include "main/install/install_and_launch.h"
#include "runners/classify_runner.h"
#include "runners/discover_runners.h"
#include "runners/resolve_runner.h"
#include "runners/runner_report.h"
#include "zelk/platform/file_kind.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/path_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

namespace zelk::gui {
namespace {

// Holds values, not references into LauncherWindow: the thread is detached and can still be
// running when the window is gone.
struct ScanInputs {
    AmericasLauncherFiles americas;
    std::filesystem::path exe_dir;
    std::optional<std::filesystem::path> remembered;
    Sender<WorkerEvent> events;
};

void run_scan(const ScanInputs& inputs) {
    std::vector<ClassifiedCandidate> runners;
    try {
        auto candidates = discover_runners(inputs.americas, inputs.exe_dir);
        // A remembered runner whose file has gone is left out silently. It is added after
        // discovery, so one that discovery missed comes last: with two found rows it gets index 2.
        if (inputs.remembered && platform::is_existing_regular_file(*inputs.remembered)) {
            add_candidate(candidates, RunnerCandidate{.exe = *inputs.remembered, .found_by = "your last choice"});
        }
        runners = classify_candidates(candidates);
    } catch (const std::exception&) {
        // Out of memory while scanning: the list comes back empty rather
        // than the scan never ending.
        runners.clear();
    }
    inputs.events.send(RunnersFound{std::move(runners)});  // a window that has gone drops it
}

// A snapshot taken at the press, so rows added or chosen while the action runs do not affect it.
// One message goes to events at the end, while downloads can carry many.
struct ActionInputs {
    Profile choice;
    InstallMode action;
    AmericasLauncherFiles americas;
    std::filesystem::path local_app_data;
    std::vector<RunnerCandidate> candidates;
    Sender<WorkerEvent> events;
    Sender<DownloadProgress> downloads;
    InstallSetup setup;
};

WorkerEvent action_outcome(const ActionInputs& inputs) {
    auto resolved = resolve_runner(inputs.choice, inputs.americas, inputs.local_app_data, inputs.candidates);
    if (!resolved) return ActionFailed{resolved.error()};
    if (inputs.action != InstallMode::OpenModsFolder) print_runner_report(*resolved);
    // The capture refers into inputs, which lives in the thread's own storage until run_action
    // returns, so the callback must not be kept beyond that.
    const auto tell_window = [&downloads = inputs.downloads](const DownloadProgress& progress) {
        downloads.send(progress);  // a window that has gone drops it
    };
    auto outcome = install_and_launch(*resolved, inputs.action, inputs.setup, tell_window);
    if (!outcome) return ActionFailed{outcome.error()};
    return ActionDone{inputs.action};
}

// The starting value of event is only a placeholder that either path replaces. Sending after the
// try block gives success, failure and exception the same single exit.
void run_action(const ActionInputs& inputs) {
    WorkerEvent event = ActionDone{inputs.action};
    try {
        event = action_outcome(inputs);
    } catch (const std::exception& error) {
        // Nothing here throws but running out of memory; the window must
        // still hear that the action ended.
        event = ActionFailed{fmt::format("Could not finish: {}", error.what())};
    }
    inputs.events.send(std::move(event));
}

// Takes the first reading not reported Absent and falls back to the first of all. The list must
// not be empty, since front() is called on it; show_what_a_text_names returns early in that case.
void show_first_reading(const std::vector<std::filesystem::path>& readings) {
    try {
        const auto there = std::ranges::find_if(readings, [](const std::filesystem::path& reading) {
            return platform::file_kind(reading) != platform::FileKind::Absent;
        });
        if (auto shown = show_in_explorer(there != readings.end() ? *there : readings.front()); !shown)
            report_status(shown.error());
    } catch (const std::exception&) {
        // Out of memory: nothing to show, and no thread may end in an exception.
    }
}

// A thread the system refuses to start leaves the window idle with a
// failure it can show.
template <typename Inputs>
std::optional<std::string> start_worker(void (*body)(const Inputs&), Inputs inputs) {
    // The thread owns the moved inputs and body gets a reference to them, valid until body
    // returns. Nobody joins the thread, and an exception leaving body would end the whole process.
    try {
        std::thread(body, std::move(inputs)).detach();
        return std::nullopt;
    } catch (const std::system_error& error) {
        return fmt::format("Could not start a background task: {}", platform::error_code_text(error.code()));
    }
}

std::optional<std::string> test_press() {
    const auto value = platform::environment_variable(L"ZELK_LAUNCHER_TEST_PRESS");
    if (!value) return std::nullopt;
    return platform::strict_utf8_from_wide(*value);
}

// Runs after every scan result, so a later scan presses again if the window is idle and Ready. The
// names are matched exactly: "Play" does nothing.
void press_by_test_hook(LauncherWindow& window) {
    const auto press = test_press();
    if (!press || !std::holds_alternative<Ready>(window.status) || window.busy) return;
    if (*press == "play") start_action(window, InstallMode::Play);
    else if (*press == "install") start_action(window, InstallMode::InstallOnly);
}

}  // namespace

std::string_view done_message(InstallMode action) {
    switch (action) {
        case InstallMode::Play: return "The game is starting. Press F8 in game for Zelk.";
        case InstallMode::InstallOnly: return "Zelk is installed. Play from here or from your usual launcher.";
        case InstallMode::OpenModsFolder: break;
    }
    return "Opened.";
}

void start_scan(LauncherWindow& window) {
    window.scanning = true;
    // Passes the runner remembered in the profile, not the row selected now. If the thread does
    // not start, no event will come, so the mark is cleared here.
    auto failure = start_worker(&run_scan, ScanInputs{window.americas, window.exe_dir, window.profile.larp, window.event_tx});
    if (failure) {
        window.scanning = false;
        window.lines.push_back(std::move(*failure));
    }
}

void start_action(LauncherWindow& window, InstallMode action) {
    Profile choice = choice_of(window);
    window.lines.clear();
    window.busy = action;
    window.message.reset();
    window.download.reset();
    if (action != InstallMode::OpenModsFolder) {
        // Saved after lines was cleared, so a failure stays visible as the first line; it does not
        // stop the action.
        if (auto saved = save_settings(choice, window.settings_path); !saved) {
            window.lines.push_back(fmt::format("Could not save your choice: {}", saved.error()));
        }
    }
    auto failure = start_worker(&run_action, ActionInputs{std::move(choice), action, window.americas,
                                                          window.local_app_data, candidates_of(window), window.event_tx,
                                                          window.download_tx, window.install_setup});
    // Takes the same route as a worker's failure, so busy is cleared and the message set in one
    // place.
    if (failure) apply_event(window, ActionFailed{std::move(*failure)});
}

void apply_event(LauncherWindow& window, WorkerEvent event) {
    if (auto* found = std::get_if<RunnersFound>(&event)) {
        window.scanning = false;
        window.runners = std::move(found->runners);
        // The selection comes first because the test hook reads the status it refreshes. The early
        // return leaves busy and message alone, as a scan may finish during an action.
        reselect_after_scan(window);
        press_by_test_hook(window);
        return;
    }
    window.busy.reset();
    window.download.reset();  // whatever became of it, the action is over
    if (auto* done = std::get_if<ActionDone>(&event)) {
        window.message_ok = true;
        window.message = std::string(done_message(done->action));
        if (done->action == InstallMode::Play) window.close_at = Clock::now() + close_delay_after_play;
    } else {
        window.message_ok = false;
        // std::get throws if the event holds another type, so a new kind of event needs its own
        // branch above.
        window.message = std::move(std::get<ActionFailed>(event).message);
    }
    refresh_status(window);
}

// Events are taken last, so lines already waiting are shown before the result they led up to, and
// figures already waiting are handled before apply_event removes the bar.
void drain_channels(LauncherWindow& window) {
    while (auto text = window.progress_rx.try_receive()) {
        for (auto& line : split_progress_lines(*text)) window.lines.push_back(std::move(line));
    }
    // Only the latest figures matter; the end takes the bar away.
    while (auto progress = window.download_rx.try_receive()) {
        if (progress->ended) window.download.reset();
        else window.download = *progress;
    }
    while (auto event = window.event_rx.try_receive()) apply_event(window, std::move(*event));
}

void scan_again(LauncherWindow& window) {
    if (!window.scanning) start_scan(window);
}

void choose_row(LauncherWindow& window, std::size_t index) {
    if (index >= window.runners.size()) return;
    window.selection_is_listed = true;
    window.selected_index = index;
    window.scroll_to_chosen = true;
    refresh_status(window);
}

// Compares normalised keys, so the same program spelled in other letter case selects its existing
// row. When none matches, index equals the old size, which is exactly where push_back puts the new
// row.
void add_picked_runner(LauncherWindow& window, const std::filesystem::path& program) {
    const std::string key = normalised_path_key(program);
    std::size_t index = 0;
    while (index < window.runners.size() && normalised_path_key(window.runners[index].candidate.exe) != key) ++index;
    if (index == window.runners.size()) {
        window.runners.push_back(
            {RunnerCandidate{.exe = program, .found_by = "picked by you"}, classify_runner(program)});
    }
    choose_row(window, index);
}

bool show_what_a_text_names(std::string_view text) {
    const std::vector<std::string> named = path_readings(text);
    if (named.empty()) return false;
    std::vector<std::filesystem::path> readings;
    for (const std::string& reading : named) readings.push_back(text::path_from_utf8(reading));
    // The result says whether the text named something, so it stays true even when the thread
    // could not start.
    if (auto failure = start_worker(&show_first_reading, std::move(readings))) report_status(*failure);
    return true;
}

void change_game(LauncherWindow& window, const std::filesystem::path& game) {
    window.profile.game = game;
    refresh_status(window);
}

}  // namespace zelk::gui
