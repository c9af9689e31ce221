// The window's state changes on a fake PC: scan results, action results,
// progress lines, the controls and the test hook, without painting.
#include "gui/window_actions.h"

#include "gui/window_status.h"
#include "main/console/settings_file.h"
#include "runners/americas_files.h"
#include "runners/resolve_runner.h"
#include "zelk/platform/windows_text.h"
#include "zelk/testing/fake_pc.h"
#include "zelk/testing/runner_stand_ins.h"
#include "zelk/text/path_text.h"
#include "zelk/text/utf.h"

#include <gtest/gtest.h>

#include <thread>

namespace zelk::gui {
namespace {

using testing::FakePc;
using testing::write_file;

const std::vector<std::string> larp_city = {"LARP_NO_MODS"};

// The value must not be null, because it becomes a std::wstring; the fixture passes std::nullopt
// where there should be no value.
std::map<std::wstring, std::optional<std::wstring>> test_press(const wchar_t* value) {
    return {{L"ZELK_LAUNCHER_TEST_PRESS", value}};
}

// The launcher's folder on a fake PC holding a LarpCity larp.exe, vodka.exe
// and the game; this process sees the PC's LOCALAPPDATA and APPDATA. An
// action asks a release site on a loopback address where nothing listens,
// never the product's own, so it fails at once and nothing leaves the
// machine; MODS FOLDER opens the Explorer stand-in, never Wine's
// own, which would stay on with this test's output and a window.
InstallSetup unreachable_release() {
    InstallSetup setup;
    setup.release.download_base = "https://127.0.0.2/";
    return setup;
}

class WindowOnFakePC : public ::testing::Test {
protected:
    WindowOnFakePC()
        : environment_(pc_.use_in_this_process(
              {{L"ZELK_LAUNCHER_TEST_PRESS", std::nullopt},
               {L"SystemRoot", testing::system_root_with_explorer(pc_.path_of(L"Windows")).native()}})) {
        pc_.add_runner(games() / L"larp.exe", larp_city);
        pc_.add_runner(games() / L"vodka.exe");
        pc_.add_game(games());
    }

    std::filesystem::path games() const { return pc_.launcher_folder(); }
    std::filesystem::path local() const { return pc_.local_app_data(); }

    // Keeps the sending end of the progress channel in the fixture. A second call replaces it, so
    // progress_tx_ belongs to the window made last.
    LauncherWindow make_window(Profile profile = {}) {
        auto [progress_tx, progress_rx] = make_channel<std::string>();
        progress_tx_.emplace(std::move(progress_tx));
        return make_launcher_window({.local_app_data = local(),
                                     .exe_dir = games(),
                                     .profile = std::move(profile),
                                     .americas = read_americas_files(pc_.americas_folder()),
                                     .progress_rx = std::move(progress_rx),
                                     .install_setup = unreachable_release()});
    }

    // Marks each row LarpCity whatever the program is and does not look at the disk, so a test can
    // feed in scan results without a worker, even for a file that is missing.
    static std::vector<ClassifiedCandidate> rows_of(std::initializer_list<std::filesystem::path> programs) {
        std::vector<ClassifiedCandidate> rows;
        for (const auto& program : programs) {
            rows.push_back({RunnerCandidate{.exe = program, .found_by = "beside this launcher"}, RunnerKind::LarpCity});
        }
        return rows;
    }

    // Drains until the worker's one event has been applied.
    static void wait_until(LauncherWindow& window, const std::function<bool()>& done) {
        // 600 rounds of 50 ms make the 30 s in the message. ASSERT_TRUE returns only from this
        // helper, so after a timeout the calling test still runs its own checks.
        for (int i = 0; i < 600 && !done(); ++i) {
            drain_channels(window);
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(done()) << "no worker event within 30 s";
    }

    // Declared before environment_, whose initialiser uses it. Members are destroyed in reverse
    // order, so the override ends while the fake PC still exists.
    FakePc pc_;
    testing::EnvironmentOverride environment_;
    std::optional<Sender<std::string>> progress_tx_;
};

TEST_F(WindowOnFakePC, AScanListsTheRunnersAndChoosesTheFirstUsableOne) {
    LauncherWindow window = make_window();
    start_scan(window);
    // Cannot race with the worker: however fast the scan is, its event only takes effect when this
    // thread drains the channel.
    EXPECT_TRUE(window.scanning);
    wait_until(window, [&] { return !window.scanning; });
    ASSERT_EQ(window.runners.size(), 2u);
    EXPECT_EQ(window.runners[0].candidate.exe, games() / L"larp.exe");
    EXPECT_EQ(window.runners[0].candidate.found_by, "beside this launcher");
    EXPECT_TRUE(window.selection_is_listed);
    EXPECT_EQ(window.selected_index, 0u);
    const auto* ready = std::get_if<Ready>(&window.status);
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->game_exe, games() / L"game_scarlett_master.exe");
    EXPECT_FALSE(ready->installed);
}

TEST_F(WindowOnFakePC, AScanChoosesTheRememberedRunnerAndListsItWhenDiscoveryMissedIt) {
    // Out of discovery's reach: neither beside the launcher nor next to its folder.
    const auto elsewhere = pc_.add_runner(L"Games\\Elsewhere\\Runner\\vodka.exe");
    pc_.add_game(elsewhere.parent_path());
    // The remembered path plays two parts: run_scan adds it as a candidate, and
    // reselect_after_scan passes it on when choosing the row. After the two discovered runners it
    // lands at index 2 and wins over index 0.
    LauncherWindow window = make_window({.larp = elsewhere});
    start_scan(window);
    wait_until(window, [&] { return !window.scanning; });
    ASSERT_EQ(window.runners.size(), 3u);
    EXPECT_EQ(window.runners[2].candidate.exe, elsewhere);
    EXPECT_EQ(window.runners[2].candidate.found_by, "your last choice");
    EXPECT_EQ(window.selected_index, 2u);
}

TEST_F(WindowOnFakePC, ScanAgainWhileScanningStartsNothing) {
    LauncherWindow window = make_window();
    // Set by hand with no worker behind it, so only a scan that scan_again started by mistake
    // could clear it.
    window.scanning = true;
    scan_again(window);
    // A scan started by mistake would come back about when the same scan
    // does in another window: that one is waited for, twice over, rather
    // than a fixed time.
    LauncherWindow reference = make_window();
    for (int round = 0; round < 2; ++round) {
        start_scan(reference);
        wait_until(reference, [&] { return !reference.scanning; });
        ASSERT_EQ(reference.runners.size(), 2u);
    }
    // Takes in the event of a mistaken scan, which would clear scanning and fill the list; the two
    // checks below look for exactly those traces.
    drain_channels(window);
    EXPECT_TRUE(window.scanning);
    EXPECT_TRUE(window.runners.empty());
}

struct ResultCase {
    const char* name;
    WorkerEvent event;
    bool message_ok;
    std::string message;
    bool closes;
};

class ActionResults : public WindowOnFakePC, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ActionResults, ShowTheirMessageAndOnlyAPlayClosesTheWindow) {
    LauncherWindow window = make_window();
    window.runners = rows_of({games() / L"larp.exe"});
    choose_row(window, 0);
    // Leftovers of a running action, so that the checks see them replaced. Every case starts from
    // InstallOnly, whatever its event says, which shows that the message follows the event and not
    // the busy mark.
    window.busy = InstallMode::InstallOnly;
    window.message = "earlier";
    window.download = DownloadProgress{.received = 1'000'000, .total = 6'000'000};
    // The deadline is computed at some moment between this reading and the later Clock::now(), so
    // six seconds after each of them bounds it without knowing the exact time. The number is
    // written out here, so changing close_delay_after_play fails the test.
    const auto before = Clock::now();
    apply_event(window, GetParam().event);
    EXPECT_FALSE(window.busy);
    EXPECT_FALSE(window.download) << "the download bar outlived the action";
    EXPECT_EQ(window.message_ok, GetParam().message_ok);
    EXPECT_EQ(window.message, GetParam().message);
    ASSERT_EQ(window.close_at.has_value(), GetParam().closes);
    if (window.close_at) {
        EXPECT_GE(*window.close_at, before + std::chrono::seconds(6));
        EXPECT_LE(*window.close_at, Clock::now() + std::chrono::seconds(6));
    }
    EXPECT_TRUE(std::holds_alternative<Ready>(window.status));  // refreshed, not cleared
}

// The name field becomes part of the test's name, so googletest needs it unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Events, ActionResults,
    ::testing::Values(
        ResultCase{"Play", ActionDone{InstallMode::Play}, true, "The game is starting. Press F8 in game for Zelk.", true},
        ResultCase{"InstallOnly", ActionDone{InstallMode::InstallOnly}, true,
                   "Zelk is installed. Play from here or from your usual launcher.", false},
        ResultCase{"OpenModsFolder", ActionDone{InstallMode::OpenModsFolder}, true, "Opened.", false},
        ResultCase{"Failed", ActionFailed{"Could not start the runner: Access is denied."}, false,
                   "Could not start the runner: Access is denied.", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(WindowOnFakePC, ProgressLinesArriveBeforeTheEventsOfTheSameFrame) {
    LauncherWindow window = make_window();
    window.busy = InstallMode::Play;
    // Sent before any progress text, so the outcome depends on the order in which drain_channels
    // reads the channels and not on the order of sending.
    window.event_tx.send(ActionFailed{"It failed."});
    // One message may hold several lines with either line ending, and the empty message after it
    // adds none: three sends give the three lines expected below.
    progress_tx_->send("Runner: larp.exe\r\nMods folder: mods\n");
    progress_tx_->send("");
    progress_tx_->send("Checking for a newer Zelk build");
    drain_channels(window);
    EXPECT_EQ(window.lines,
              (std::vector<std::string>{"Runner: larp.exe", "Mods folder: mods", "Checking for a newer Zelk build"}));
    EXPECT_EQ(window.message, "It failed.");
    EXPECT_FALSE(window.busy);
}

TEST_F(WindowOnFakePC, ADownloadShowsItsLatestFiguresUntilItEnds) {
    LauncherWindow window = make_window();
    window.busy = InstallMode::InstallOnly;
    // All three figures wait in the channel for a single drain, and each overwrites the one
    // before, so 3'000'000 is what remains.
    for (std::uint64_t received : {0u, 2'000'000u, 3'000'000u})
        window.download_tx.send({.received = received, .total = 6'000'000});
    drain_channels(window);
    EXPECT_EQ(window.download, (DownloadProgress{.received = 3'000'000, .total = 6'000'000}));

    // The full figure and the end arrive in the same drain: the first sets the bar to 6'000'000 of
    // 6'000'000 and the second takes it away.
    window.download_tx.send({.received = 6'000'000, .total = 6'000'000});
    window.download_tx.send({.received = 6'000'000, .total = 6'000'000, .ended = true});
    drain_channels(window);
    EXPECT_FALSE(window.download);
    EXPECT_TRUE(window.busy) << "the end of a download is not the end of the action";
}

TEST_F(WindowOnFakePC, PlayAndInstallSaveTheChoiceButTheModsFolderDoesNot) {
    LauncherWindow window = make_window({.game = games() / L"game_scarlett_master.exe"});
    window.runners = rows_of({games() / L"larp.exe", games() / L"vodka.exe"});
    // Picks the second row, so saving the first one by mistake would show in the settings file
    // below.
    choose_row(window, 1);
    window.lines = {"old line"};
    window.message = "old message";

    // Goes first, while no settings file exists yet: after a Play the file would be there anyway
    // and its absence could prove nothing.
    start_action(window, InstallMode::OpenModsFolder);
    EXPECT_EQ(window.busy, InstallMode::OpenModsFolder);
    EXPECT_TRUE(window.lines.empty());
    EXPECT_FALSE(window.message);
    EXPECT_FALSE(std::filesystem::exists(window.settings_path));
    wait_until(window, [&] { return !window.busy; });
    // Explorer is started as a process of its own, so its record is waited for separately from the
    // worker's event.
    const auto opened = testing::wait_for_explorer_starts(pc_.path_of(L"Windows"), 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]["arguments"], nlohmann::json::array({testing::utf8_of(games() / L"mods")}));

    start_action(window, InstallMode::Play);
    // Needs no waiting, because start_action saves on the calling thread before it starts the
    // worker.
    ASSERT_TRUE(std::filesystem::exists(window.settings_path));
    const auto saved = read_profile(window.settings_path);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->larp, games() / L"vodka.exe");
    EXPECT_EQ(saved->game, games() / L"game_scarlett_master.exe");
    // The window's own remembered runner stays what the settings file said at start.
    EXPECT_FALSE(window.profile.larp);
    // Lets the worker finish before the fixture takes its fake PC apart. The check after it asks
    // only for a message, whether the action succeeded or failed.
    wait_until(window, [&] { return !window.busy; });
    EXPECT_TRUE(window.message);
}

TEST_F(WindowOnFakePC, AChoiceThatCannotBeSavedIsTheFirstLineAndTheActionGoesOn) {
    LauncherWindow window = make_window();
    window.runners = rows_of({games() / L"larp.exe"});
    choose_row(window, 0);
    // A file where the settings folder should be.
    write_file(local() / L"ZelkLauncher", "not a folder");
    start_action(window, InstallMode::InstallOnly);
    // Nothing has been drained yet, so the only line that can be here is the one start_action
    // added itself.
    ASSERT_FALSE(window.lines.empty());
    EXPECT_TRUE(window.lines[0].starts_with("Could not save your choice: ")) << window.lines[0];
    EXPECT_EQ(window.busy, InstallMode::InstallOnly);
    wait_until(window, [&] { return !window.busy; });
    // Looked at again after the drains: progress lines are appended, so the save failure keeps its
    // place at the top.
    EXPECT_TRUE(window.lines[0].starts_with("Could not save your choice: "));
}

TEST_F(WindowOnFakePC, AddingAListedProgramSelectsItsRowInsteadOfAddingOne) {
    LauncherWindow window = make_window();
    window.runners = rows_of({games() / L"larp.exe", games() / L"vodka.exe"});
    choose_row(window, 0);
    // The listed path in capitals: comparing the text as it stands would add a third row, while
    // the normalised key finds index 1.
    add_picked_runner(window, std::filesystem::path(platform::wide_from_utf8(
                                  text::upper_ascii(text::utf8_of_path(games() / L"vodka.exe")))));
    EXPECT_EQ(window.runners.size(), 2u);
    EXPECT_EQ(window.selected_index, 1u);

    // A program not in the list yet, so it is classified on the spot and becomes row 2, which is
    // also selected.
    const auto picked = pc_.add_runner(L"Other\\darner.exe");
    add_picked_runner(window, picked);
    ASSERT_EQ(window.runners.size(), 3u);
    EXPECT_EQ(window.runners[2].candidate.found_by, "picked by you");
    ASSERT_TRUE(window.runners[2].kind_or_error);
    EXPECT_EQ(*window.runners[2].kind_or_error, RunnerKind::Darner);
    EXPECT_EQ(window.selected_index, 2u);
    // Nothing beside the picked program is the game: the status says so.
    ASSERT_TRUE(std::holds_alternative<ResolveFailed>(window.status));
    EXPECT_NE(std::get<ResolveFailed>(window.status).message.find("game executable"), std::string::npos);

    // Naming the game settles what the picked runner lacked, and change_game refreshes the status
    // itself, so it is Ready with no scan or action in between.
    change_game(window, games() / L"game_scarlett_master.exe");
    EXPECT_EQ(window.profile.game, games() / L"game_scarlett_master.exe");
    EXPECT_TRUE(std::holds_alternative<Ready>(window.status));
    EXPECT_FALSE(std::filesystem::exists(window.settings_path));  // only an action writes it
}

TEST_F(WindowOnFakePC, InstalledMeansBothModulesAreInPlace) {
    LauncherWindow window = make_window();
    window.runners = rows_of({games() / L"larp.exe"});
    choose_row(window, 0);
    // Asks the resolver for the folders instead of spelling them out, so the files are written
    // exactly where refresh_status will look.
    const auto resolved = resolve_runner(choice_of(window), window.americas, window.local_app_data, candidates_of(window));
    ASSERT_TRUE(resolved) << resolved.error();
    // Two bytes are enough, since the status only tests that a regular file is there. With the
    // host module alone, installed must stay false; the second file turns it true.
    write_file(resolved->host_folder / L"zelk_host.dll", "MZ");
    refresh_status(window);
    EXPECT_FALSE(std::get<Ready>(window.status).installed);
    write_file(resolved->mods_folder / L"zelk.dll", "MZ");
    refresh_status(window);
    EXPECT_TRUE(std::get<Ready>(window.status).installed);
}

// The card's corner names the build the install state records, only while
// both modules are in place; a state that is not one names none.
TEST_F(WindowOnFakePC, TheInstalledBuildIsTheOneTheInstallStateRecords) {
    LauncherWindow window = make_window();
    window.runners = rows_of({games() / L"larp.exe"});
    choose_row(window, 0);
    const auto resolved = resolve_runner(choice_of(window), window.americas, window.local_app_data, candidates_of(window));
    ASSERT_TRUE(resolved) << resolved.error();
    const auto state = resolved->mods_folder / L".zelk-launcher-state.json";
    // A well-formed state for build 7, with 64 letters standing where the hash goes. It is written
    // before either module, so the first check sees a record with nothing installed.
    write_file(state, R"({"build":7,"sha256":")" + std::string(64, 'a') + "\"}");
    refresh_status(window);
    EXPECT_EQ(std::get<Ready>(window.status).installed_build, std::nullopt) << "named while nothing is installed";
    write_file(resolved->host_folder / L"zelk_host.dll", "MZ");
    write_file(resolved->mods_folder / L"zelk.dll", "MZ");
    refresh_status(window);
    EXPECT_EQ(std::get<Ready>(window.status).installed_build, 7u);
    // Both modules stay in place, so installed remains true and only the build number is lost.
    write_file(state, "not a state");
    refresh_status(window);
    EXPECT_EQ(std::get<Ready>(window.status).installed_build, std::nullopt);
}

// A click on a line that names a file shows it selected in Explorer (the
// stand-in, in this process's SystemRoot), with the backslashes Explorer
// reads; a line that names nothing does nothing.
TEST_F(WindowOnFakePC, AClickedLineShowsTheFileItNamesInExplorer) {
    // Written with forward slashes on purpose: the expected argument goes through make_preferred,
    // so the test fails if they reach Explorer unchanged.
    const auto host_log = local() / L"larp/logs/zelk-host.log";
    write_file(host_log, "host: installed\n");
    EXPECT_FALSE(show_what_a_text_names("Zelk build 7 is up to date."));
    ASSERT_TRUE(show_what_a_text_names("Runner started with the bundled Zelk host. Startup errors: " +
                                       text::utf8_of_path(host_log)));
    const auto opened = testing::wait_for_explorer_starts(pc_.path_of(L"Windows"), 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]["arguments"],
              nlohmann::json::array({"/select," + testing::utf8_of(std::filesystem::path(host_log).make_preferred())}));
}

// A started of std::nullopt means that the value must press nothing.
struct PressCase {
    const wchar_t* value;
    std::optional<InstallMode> started;
};

class TestPress : public WindowOnFakePC, public ::testing::WithParamInterface<PressCase> {};

TEST_P(TestPress, PressesOnlyTheExactNamesAfterAScan) {
    // Laid over the fixture's override, which has no press value, and gone at the end of the test
    // body, before the fixture's own is destroyed.
    const testing::EnvironmentOverride press(test_press(GetParam().value));
    LauncherWindow window = make_window();
    window.scanning = true;
    // Handing the event over directly runs the test hook inside this call, so busy can be checked
    // on the next lines without waiting.
    apply_event(window, RunnersFound{rows_of({games() / L"larp.exe"})});
    EXPECT_FALSE(window.scanning);
    EXPECT_EQ(window.busy, GetParam().started);
    if (window.busy) wait_until(window, [&] { return !window.busy; });
}

// "Play" shows that letter case counts, "mods" that the folder button has no press name, and the
// empty value that a variable merely being set is not enough.
INSTANTIATE_TEST_SUITE_P(Values, TestPress,
                         ::testing::Values(PressCase{L"play", InstallMode::Play},
                                           PressCase{L"install", InstallMode::InstallOnly},
                                           PressCase{L"Play", std::nullopt}, PressCase{L"mods", std::nullopt},
                                           PressCase{L"", std::nullopt}));

TEST_F(WindowOnFakePC, TheTestPressWaitsForAReadyIdleWindow) {
    const testing::EnvironmentOverride press(test_press(L"play"));
    LauncherWindow window = make_window();
    // No worker stands behind this mark. A press would change it to Play, which is how the check
    // below would notice one.
    window.busy = InstallMode::OpenModsFolder;
    apply_event(window, RunnersFound{rows_of({games() / L"larp.exe"})});
    EXPECT_EQ(window.busy, InstallMode::OpenModsFolder);  // busy: not pressed
    // Cleared by hand, because a RunnersFound event leaves busy as it is. That leaves the missing
    // program as the only thing holding the press back.
    window.busy.reset();
    apply_event(window, RunnersFound{rows_of({pc_.path_of(L"missing\\larp.exe")})});
    EXPECT_FALSE(window.busy);  // not ready: not pressed
}

}  // namespace
}  // namespace zelk::gui
