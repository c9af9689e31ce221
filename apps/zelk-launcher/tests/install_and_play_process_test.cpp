// The test build of the launcher on fake PCs, through launcher.bat: installs
// from the release site stand-in (the sample zelk.dll, signed for this run),
// and plays through runner stand-ins that start the stand-in title.
#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/testing/background_program.h"
#include "zelk/testing/build_layout.h"
#include "zelk/testing/fake_pc.h"
#include "zelk/testing/folder_snapshot.h"
#include "zelk/testing/network_namespace.h"
#include "zelk/testing/release_site_stand_in.h"
#include "zelk/testing/runner_stand_ins.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>

namespace zelk {
namespace {

using std::filesystem::path;
using testing::FakePc;
using testing::LauncherRun;
using testing::ProgramResult;
using testing::read_file;
using testing::temporary_files_in;
using testing::snapshot_of_folder;
using testing::shown;
using testing::utf8_of;
using testing::verified_state_text;
using testing::write_file;

// What the install reports, from its first line on (after the runner
// report and its advice).
std::string after_report(const std::string& output) {
    // Without the checking line the whole output comes back. A failed comparison then shows
    // everything that was printed, and the --open-mods test relies on it to prove that no release
    // check began.
    const auto first = output.find("Checking the signed Zelk release...\n");
    return first == std::string::npos ? output : output.substr(first);
}

// add_runner fills in mods as the folder beside the program; a test for a runner that reads its
// mods elsewhere has to replace it before comparing.
struct PlayedRunner {
    path exe;
    path game;
    path mods;  // where the launcher installs zelk.dll
};

class PlayOnFakePc : public testing::ReleaseSiteTest {
protected:
    void SetUp() override {
        ReleaseSiteTest::SetUp();
        pc_.use_launcher_build(testing::test_launcher_folder());
    }
    void TearDown() override {
        testing::end_recorded_processes(testing::runner_starts(pc_.local_app_data()));
        testing::end_recorded_processes(testing::runner_starts(neo_local_));
    }

    // A runner stand-in with the game beside it, as a player has it.
    PlayedRunner add_runner(const path& folder, const std::wstring& program, const std::vector<std::string>& markers) {
        const path exe = testing::runner_stand_in_at(pc_.path_of(folder) / program, markers);
        const path game = testing::title_stand_in_in(exe.parent_path());
        return {exe, game, exe.parent_path() / L"mods"};
    }
    PlayedRunner add_larp_city() { return add_runner(L"Games\\LarpCity", L"larp.exe", {"LARP_NO_MODS"}); }

    // A test's own variables are added later, in run(), so what is set here is a default that a
    // test can replace.
    std::map<std::wstring, std::optional<std::wstring>> release_environment(const std::string& account) const {
        auto environment = test_build_environment(account);
        // The title ends on its own soon after it starts.
        environment[L"ZELK_STAND_IN_SECONDS"] = L"4";
        return environment;
    }
    ProgramResult run(std::vector<std::wstring> arguments, const std::string& account,
                      std::map<std::wstring, std::optional<std::wstring>> environment = {}) {
        // The caller's entries are written over the defaults. That is how a test can point
        // ZELK_TEST_RELEASE_ORIGIN elsewhere, or remove a variable by passing std::nullopt for it.
        auto all = release_environment(account);
        for (auto& [name, value] : environment) all[name] = std::move(value);
        return pc_.run_launcher(
            LauncherRun{.arguments = std::move(arguments), .environment = std::move(all), .through_batch_file = true});
    }
    // Without --install-only the launcher does the whole round: check the release, install, then
    // start the runner.
    ProgramResult play(const PlayedRunner& runner, const std::string& account,
                       std::map<std::wstring, std::optional<std::wstring>> environment = {}) {
        return run({L"--runner", runner.exe.native()}, account, std::move(environment));
    }
    ProgramResult install_only(const PlayedRunner& runner, const std::string& account) {
        return run({L"--install-only", L"--runner", runner.exe.native()}, account);
    }
    // A verified build 7 of the sample module in the runner's mods folder.
    void install_build_7(const PlayedRunner& runner) {
        // Uses the default environment even when the calling test makes other runs with the site
        // out of reach, so the starting state comes from a real download. ASSERT returns from the
        // function it stands in, which is why this one returns void.
        const auto result = install_only(runner, account_for("sample"));
        ASSERT_EQ(result.exit_code, 0u) << result.standard_output << result.standard_error;
        ASSERT_EQ(read_file(runner.mods / L"zelk.dll"), served("sample", "zelk.dll"));
    }

    // The host log is expected under larp/logs for every runner kind, including the one that keeps
    // its mods under revictory.
    std::string host_log() const { return shown(pc_.local_app_data() / "larp/logs/zelk-host.log"); }
    // Takes the folder the runner loads its modules from. With --mods-dir that is not the folder
    // zelk.dll goes to.
    std::string host_line(const path& host_folder) const {
        return "Zelk host verified: " + shown(host_folder / L"zelk_host.dll");
    }

    // pc_ has to stay above neo_local_: members are initialised in the order they are declared,
    // and the path below is made from pc_.
    FakePc pc_;
    path neo_local_ = pc_.path_of(L"Neo\\Local");
};

// This must stay the same text as the one after_report() searches for; otherwise the comparisons
// would get the whole output, with the runner report in front.
const std::string checking = "Checking the signed Zelk release...\n";
const std::string verified_7 = "Zelk build 7 verified and ready.\n";

struct KindCase {
    std::string name;
    std::wstring folder;
    std::wstring program;
    std::vector<std::string> markers;
    std::string runner_id;
    std::vector<std::string> arguments_after_game;
    std::map<std::string, std::optional<std::string>> variables;  // nothing: not set; "mods": the mods folder
    bool mods_under_local_app_data = false;                        // ReVIctory reads LAD\revictory/mods
};

class FreshInstallThenPlay : public PlayOnFakePc, public ::testing::WithParamInterface<KindCase> {};

// Follows one run from end to end: the console output, the files in the mods folder, the runner's
// recorded start, and last the environment seen by the title that the runner started.
TEST_P(FreshInstallThenPlay, InstallsBuild7AndStartsTheRunner) {
    const KindCase& kind = GetParam();
    PlayedRunner runner = add_runner(kind.folder, kind.program, kind.markers);
    if (kind.mods_under_local_app_data) runner.mods = pc_.local_app_data() / "revictory/mods";

    const auto result = play(runner, account_for("sample"));
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.standard_error, "");
    EXPECT_EQ(result.exit_code, 0u);
    EXPECT_EQ(after_report(result.standard_output),
              checking + verified_7 + host_line(runner.mods) + "\n" +
                  "Runner started with the bundled Zelk host. Startup errors: " + host_log() + "\n")
        << result.standard_output;

    const std::string dll = served("sample", "zelk.dll");
    EXPECT_EQ(read_file(runner.mods / L"zelk.dll"), dll);
    EXPECT_EQ(read_file(runner.mods / L".zelk-launcher-state.json"), verified_state_text(7, dll));
    // A backup is kept only when a module is replaced, and this folder had none.
    EXPECT_FALSE(std::filesystem::exists(runner.mods / L"zelk.dll.before-launcher.bak"));
    // The host is compared with the one from the build's products folder, not with anything
    // served: it comes with the launcher and is not part of the download.
    EXPECT_EQ(read_file(runner.mods / L"zelk_host.dll"), read_file(testing::products_folder() / L"zelk_host.dll"));

    // The start is recorded by another process, which may not have got that far when the launcher
    // returns, so the test has to wait for it.
    const auto starts = testing::wait_for_runner_starts(pc_.local_app_data(), 1);
    ASSERT_EQ(starts.size(), 1u);
    const auto& start = starts[0];
    // MiniXS is started with "play", the others with "run", and the game's path follows. For
    // LarpCity this gives run, the path, --execute; for MiniXS it ends with the path.
    std::vector<std::string> arguments = {kind.program == L"MiniXS.exe" ? "play" : "run", utf8_of(runner.game)};
    arguments.insert(arguments.end(), kind.arguments_after_game.begin(), kind.arguments_after_game.end());
    EXPECT_EQ(start["arguments"], nlohmann::json(arguments));
    EXPECT_EQ(start["working_folder"], utf8_of(runner.exe.parent_path()));
    EXPECT_EQ(start["standard_output"]["is_game_log"], true);
    EXPECT_EQ(start["standard_error"]["is_game_log"], true);
    // The launcher itself runs with pipes. A character device here shows that the runner was given
    // another input instead of inheriting the launcher's.
    EXPECT_EQ(start["standard_input"]["type"], "character");
    const auto& environment = start["environment"];
    // A variable that is missing reads as an empty string, which equals none of the expected
    // values, so absence fails these checks too.
    EXPECT_EQ(environment.value("ZELK_RUNNER", ""), kind.runner_id);
    EXPECT_EQ(environment.value("ZELK_CLIENT_DLL", ""), utf8_of(runner.mods / "zelk.dll"));
    EXPECT_EQ(environment.value("ZELK_HOST_LOG", ""), utf8_of(pc_.local_app_data() / "larp/logs/zelk-host.log"));
    EXPECT_EQ(environment.value("LARP_GAME_EXE", ""), utf8_of(runner.game));
    EXPECT_EQ(environment.value("LARP_GAME_DIR", ""), utf8_of(runner.game.parent_path()));
    EXPECT_EQ(environment.value("LOCALAPPDATA", ""), utf8_of(pc_.local_app_data()));
    // Three kinds of expectation: std::nullopt demands that the variable is absent, "mods" stands
    // for this run's mods folder, and other text is compared as it is. For Vodka, LARP_MODS must
    // be absent while LARP_MODS_DIR holds the folder.
    for (const auto& [name, value] : kind.variables) {
        if (!value) {
            EXPECT_FALSE(environment.contains(name)) << name;
        } else {
            EXPECT_EQ(environment.value(name, "(not set)"), *value == "mods" ? utf8_of(runner.mods) : *value) << name;
        }
    }

    // The title the runner started saw the same.
    const auto events = testing::wait_for_title_event(pc_.local_app_data(), "started");
    ASSERT_FALSE(events.empty()) << "the title did not start";
    EXPECT_EQ(events[0]["environment"].value("ZELK_CLIENT_DLL", ""), utf8_of(runner.mods / "zelk.dll"));
    // The launcher writes its own heading before the runner adds to the log, so the new file must
    // begin with it, blank line included.
    const std::string game_log = read_file(pc_.local_app_data() / L"larp" / L"logs" / L"zelk-launcher.log");
    EXPECT_TRUE(game_log.starts_with(fmt::format("\n[Zelk Launcher] Runner: {} | mods folder: {}\n", kind.runner_id,
                                                 shown(runner.mods))))
        << game_log;
}

// ReVIctory is switched on by VICTORY_MODS=1 and is told no folder, since it reads a fixed one;
// the final true moves the expected mods folder to match. MiniXS gets no folder variable either,
// but keeps its mods beside the program.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FreshInstallThenPlay,
    ::testing::Values(
        KindCase{"LarpCity", L"Games\\LarpCity", L"larp.exe", {"LARP_NO_MODS"}, "larp", {"--execute"},
                 {{"LARP_NO_MODS", "0"}, {"LARP_MODS", "mods"}, {"LARP_MODS_DIR", "mods"}}},
        KindCase{"Vodka", L"Games\\Vodka", L"vodka.exe", {}, "vodka", {"--execute"},
                 {{"LARP_NO_MODS", "0"}, {"LARP_MODS", std::nullopt}, {"LARP_MODS_DIR", "mods"}}},
        KindCase{"MiniXS", L"Games\\MiniXS", L"MiniXS.exe", {}, "minixs", {},
                 {{"LARP_NO_MODS", "0"}, {"LARP_MODS", std::nullopt}, {"LARP_MODS_DIR", std::nullopt}}},
        KindCase{"ReVIctory", L"Games\\ReVIctory", L"victory.exe", {"VICTORY_MODS", "revictory"}, "revictory",
                 {"--execute"},
                 {{"VICTORY_MODS", "1"}, {"VICTORY_NO_MODS", std::nullopt}, {"LARP_MODS", std::nullopt},
                  {"LARP_MODS_DIR", std::nullopt}},
                 true}),
    [](const auto& param_info) { return param_info.param.name; });

TEST_F(PlayOnFakePc, TheGameLoadsTheInstalledModulesAndTheHostInstallsItself) {
    const PlayedRunner runner = add_larp_city();
    const auto result = play(runner, account_for("sample"));
    ASSERT_EQ(result.exit_code, 0u) << result.standard_output << result.standard_error;
    // Waiting for the title's last event makes sure that the loaded events before it are complete.
    // The title ends by itself after the four seconds set in release_environment().
    const auto events = testing::wait_for_title_event(pc_.local_app_data(), "exit");
    std::vector<std::string> loaded;
    for (const auto& event : events)
        if (event.value("event", "") == "loaded") loaded.push_back(event.dump());
    // One event for each of the two installed modules, zelk.dll and zelk_host.dll. All events are
    // printed on failure, because a count alone would not say which one is missing.
    ASSERT_EQ(loaded.size(), 2u) << nlohmann::json(events).dump(1);
    const std::string log = read_file(pc_.local_app_data() / L"larp" / L"logs" / L"zelk-host.log");
    EXPECT_NE(log.find("host: installed"), std::string::npos) << log;
}

TEST_F(PlayOnFakePc, ASecondRunFindsBuild7UpToDateAndWritesNothing) {
    const PlayedRunner runner = add_larp_city();
    install_build_7(runner);
    // Taken after the install, so it includes the module, its state file and the host. Any of them
    // changing in the second run fails the comparison below.
    const auto before = snapshot_of_folder(runner.mods);
    const auto result = play(runner, account_for("sample"));
    EXPECT_EQ(result.exit_code, 0u) << result.standard_error;
    EXPECT_EQ(after_report(result.standard_output),
              checking + "Zelk build 7 is up to date.\n" + host_line(runner.mods) + "\n" +
                  "Runner started with the bundled Zelk host. Startup errors: " + host_log() + "\n");
    EXPECT_EQ(snapshot_of_folder(runner.mods), before);
}

// The release client's TLS library would write every session's secrets to
// the file SSLKEYLOGFILE names; the launcher writes none, and hands the
// variable on to the game unchanged.
TEST_F(PlayOnFakePc, NoTlsSecretsAreWrittenWhereSslKeyLogFileSays) {
    const PlayedRunner runner = add_larp_city();
    const path key_log = pc_.path_of(L"tls-secrets.log");
    const auto result = play(runner, account_for("sample"), {{L"SSLKEYLOGFILE", key_log.native()}});
    ASSERT_EQ(result.exit_code, 0u) << result.standard_output << result.standard_error;
    // Makes the next check mean something: a verified download proves that a TLS session took
    // place whose secrets could have been written.
    EXPECT_NE(result.standard_output.find(verified_7), std::string::npos) << result.standard_output;
    EXPECT_FALSE(std::filesystem::exists(key_log)) << "the TLS secrets went to " << shown(key_log);
    const auto starts = testing::wait_for_runner_starts(pc_.local_app_data(), 1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]["environment"].value("SSLKEYLOGFILE", ""), utf8_of(key_log)) << starts[0].dump(1);
}

// The same failure has two outcomes. Without a verified build there is nothing to fall back on and
// the run fails; with one, the launcher reports the problem, keeps the build and still starts the
// runner.
TEST_F(PlayOnFakePc, AnUnreachableSiteKeepsAVerifiedBuildAndFailsWithoutOne) {
    const PlayedRunner runner = add_larp_city();
    // Nothing listens on 127.0.0.2:443.
    const std::map<std::wstring, std::optional<std::wstring>> unreachable = {
        {L"ZELK_TEST_RELEASE_ORIGIN", L"https://127.0.0.2"}};

    const auto without = run({L"--install-only", L"--runner", runner.exe.native()}, account_for("sample"), unreachable);
    EXPECT_EQ(without.exit_code, 1u);
    // Only the beginning and the end are compared, because the text between them is the network
    // error, whose wording does not belong to the launcher.
    EXPECT_TRUE(without.standard_error.starts_with("Zelk Launcher: Could not verify the Zelk download: update.json: "))
        << without.standard_error;
    EXPECT_TRUE(without.standard_error.ends_with(". No DLL was changed.\n")) << without.standard_error;
    EXPECT_FALSE(std::filesystem::exists(runner.mods / L"zelk.dll"));

    install_build_7(runner);
    const auto before = snapshot_of_folder(runner.mods);
    const auto with = play(runner, account_for("sample"), unreachable);
    EXPECT_EQ(with.exit_code, 0u) << with.standard_error;
    const std::string tail = after_report(with.standard_output);
    EXPECT_TRUE(tail.starts_with(checking + "Update unavailable (update.json: ")) << tail;
    EXPECT_NE(tail.find("); keeping verified Zelk build 7.\n" + host_line(runner.mods) + "\nRunner started"),
              std::string::npos)
        << tail;
    EXPECT_EQ(snapshot_of_folder(runner.mods), before);
    // The earlier runs were installs without a start, so the single start recorded is the one made
    // with the kept build.
    EXPECT_EQ(testing::wait_for_runner_starts(pc_.local_app_data(), 1).size(), 1u);
}

TEST_F(PlayOnFakePc, AHandEditedModuleIsReplacedAndKeptAsTheBackup) {
    const PlayedRunner runner = add_larp_city();
    install_build_7(runner);
    // The state file still describes build 7, but these bytes no longer match it. The launcher
    // therefore has to look at the module itself and may not call it up to date from the state
    // alone.
    write_file(runner.mods / L"zelk.dll", "MZ edited by hand");
    const auto result = install_only(runner, account_for("sample"));
    EXPECT_EQ(result.exit_code, 0u) << result.standard_error;
    EXPECT_EQ(read_file(runner.mods / L"zelk.dll"), served("sample", "zelk.dll"));
    // The backup holds the edited bytes that were in place just before the replacement, so the
    // player's own change is not lost.
    EXPECT_EQ(read_file(runner.mods / L"zelk.dll.before-launcher.bak"), "MZ edited by hand");
    EXPECT_EQ(read_file(runner.mods / L".zelk-launcher-state.json"), verified_state_text(7, served("sample", "zelk.dll")));
}

TEST_F(PlayOnFakePc, ASecondLauncherFindsTheFolderLockedAndChangesNothing) {
    const PlayedRunner runner = add_larp_city();
    install_build_7(runner);
    // This test's process holds the lock the way a first launcher does.
    const path lock = runner.mods / L".zelk-launcher.lock";
    // Share mode 0 makes every other attempt to open the file fail until this handle closes, which
    // is what the launcher meets as a sharing violation. OPEN_ALWAYS works whether or not the
    // install left the lock file behind.
    const platform::UniqueHandle held(::CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.valid());
    // Taken once the lock file is sure to exist, so that opening it above does not count as a
    // change made by the launcher.
    const auto before = snapshot_of_folder(runner.mods);
    // The site offers build 8 to this run. With build 7 again, an unchanged folder could also mean
    // that there was nothing to update.
    const auto result = play(runner, account_for("sample-8"));
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_EQ(result.standard_error, "Zelk Launcher: Could not lock the mods folder: Sharing violation.\n");
    EXPECT_EQ(snapshot_of_folder(runner.mods), before);
    EXPECT_TRUE(testing::runner_starts(pc_.local_app_data()).empty());
}

// The order of the steps is the test: the launcher must pass its first look for running programs,
// then wait in the download while another runner starts, and notice it before it replaces the
// module.
TEST_F(PlayOnFakePc, ARunnerStartedDuringTheDownloadLeavesThePreviousModule) {
    const PlayedRunner runner = add_larp_city();
    install_build_7(runner);
    const auto before = snapshot_of_folder(runner.mods);
    const std::string account = account_for("sample-held");
    // run_launcher returns only when the launcher has ended, so it needs a thread of its own while
    // this one controls the download. The lambda uses local variables by reference; playing.get()
    // below ends that use before they go away.
    auto playing = std::async(std::launch::async, [&] { return play(runner, account); });
    // Starting the other program before this point could make the launcher refuse at its first
    // look, with a different message.
    ASSERT_TRUE(wait_until_held(account));
    const path other = testing::idle_program_named(pc_.path_of(L"Games\\Other"), L"larp.exe");
    // Has to be running before let_go(), or the launcher could finish the update without meeting
    // it.
    testing::BackgroundProgram started(other);
    let_go(account);
    const auto result = playing.get();
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_EQ(result.standard_error,
              fmt::format("Zelk Launcher: LARP started during the download. Close it and rerun the launcher; the DLL "
                          "was not changed. Running now: {} (process id {}).\n",
                          testing::shown(other), started.id()));
    EXPECT_EQ(snapshot_of_folder(runner.mods), before);
}

// The refusal names what runs on the one line an error takes on the
// console, and nothing is installed.
TEST_F(PlayOnFakePc, AnUnrelatedLarpRunningIsNamedWithItsProcessOnTheErrorLine) {
    const PlayedRunner runner = add_larp_city();
    // The program is in a folder unrelated to the runner and is spelled Larp.exe, so it has to be
    // recognised by its name, in any letter case.
    const path other = testing::idle_program_named(pc_.path_of(L"Other"), L"Larp.exe");
    testing::BackgroundProgram running(other);
    const std::string account = account_for("sample");
    const auto result = install_only(runner, account);
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_EQ(result.standard_error,
              fmt::format("Zelk Launcher: Close the game and its runner before installing or launching Zelk. No "
                          "files were changed. Running now: {} (process id {}).\n",
                          testing::shown(other), running.id()));
    EXPECT_FALSE(std::filesystem::exists(runner.mods / L"zelk.dll"));
    // Not even a question reached the site: the look for running programs comes before the release
    // check.
    EXPECT_TRUE(requests(account).empty());
}

// play() passes no --install-only, so it is the kind of the runner that keeps the launcher from
// starting it. The run still succeeds, and its last line says where Zelk was installed.
TEST_F(PlayOnFakePc, JaxeIsInstalledIntoAndNeverStarted) {
    const PlayedRunner runner = add_runner(L"Games\\Jaxe", L"jaxe.exe", {});
    const auto result = play(runner, account_for("sample"));
    EXPECT_EQ(result.exit_code, 0u) << result.standard_error;
    EXPECT_EQ(after_report(result.standard_output),
              checking + verified_7 + host_line(runner.mods) + "\nZelk is installed in this runner's mods folder.\n")
        << result.standard_output;
    EXPECT_TRUE(std::filesystem::exists(runner.mods / L"zelk.dll"));
    EXPECT_TRUE(testing::runner_starts(pc_.local_app_data()).empty());
}

// Wine gives every new process its own SystemRoot, so the launcher here
// starts Wine's own Explorer (the in-process tests of open_mods_folder use
// the Explorer stand-in); the test finds it in the process list and ends it.
TEST_F(PlayOnFakePc, OpenModsOpensTheFolderWhileARunnerRuns) {
    const PlayedRunner runner = add_larp_city();
    std::set<DWORD> explorers_before;
    // Explorers that already run are remembered by process id, so that they are not taken for the
    // launcher's, and are not ended, further down.
    for (const auto& process : testing::processes_named(L"explorer.exe")) explorers_before.insert(process.id);
    // A running larp.exe makes an install refuse. Opening the folder changes no module, so here it
    // must not matter.
    testing::BackgroundProgram running(testing::idle_program_named(pc_.path_of(L"Games\\Other"), L"larp.exe"));
    const std::string account = account_for("sample");
    const auto result = run({L"--open-mods", L"--runner", runner.exe.native()}, account);
    EXPECT_EQ(result.exit_code, 0u) << result.standard_error;
    EXPECT_EQ(after_report(result.standard_output), result.standard_output) << "nothing but the runner report";

    // Only an Explorer on the mods folder is the launcher's: Wine may start
    // its desktop's own explorer.exe for another test at any moment.
    std::vector<testing::ListedProcess> opened;
    std::string new_explorers;
    for (const auto& process : testing::processes_named(L"explorer.exe")) {
        if (explorers_before.contains(process.id)) continue;
        // Every new Explorer is noted with its command line, matching or not, to explain a wrong
        // count in the failure message.
        new_explorers += platform::utf8_from_wide(process.command_line) + "\n";
        if (process.command_line.find(runner.mods.native()) != std::wstring::npos) opened.push_back(process);
    }
    // Ended before the count is checked, so that no window stays open whatever the result.
    for (const auto& process : opened) testing::end_process(process.id, process.image);
    EXPECT_EQ(opened.size(), 1u) << new_explorers;
    EXPECT_TRUE(std::filesystem::is_directory(runner.mods));
    // The folder did not exist before the run: --open-mods creates it so that there is something
    // to open, but puts nothing into it.
    EXPECT_TRUE(std::filesystem::is_empty(runner.mods));
    EXPECT_TRUE(requests(account).empty());
}

// The hint about the usual launcher holds only if that launcher's runner finds both modules by
// itself. With --mods-dir, zelk.dll lies where the runner looks only when this launcher tells it
// to, so the second output ends after the host line.
TEST_F(PlayOnFakePc, InstallOnlySaysWhereToPlayOnlyWhenBothModulesShareTheFolder) {
    const PlayedRunner runner = add_larp_city();
    const auto together = install_only(runner, account_for("sample"));
    EXPECT_EQ(together.exit_code, 0u) << together.standard_error;
    EXPECT_EQ(after_report(together.standard_output),
              checking + verified_7 + host_line(runner.mods) +
                  "\nZelk is installed. You can start the game from your usual launcher too; press F8 in game for "
                  "Zelk.\n");

    // A mods folder of the player's own: the host still goes where the
    // runner loads it from.
    const path own_mods = pc_.path_of(L"My Mods");
    // The runner's own mods folder already holds build 7 from the first run, yet the output again
    // says "verified and ready" and not "up to date": the state belongs to each mods folder.
    const auto apart = run({L"--install-only", L"--runner", runner.exe.native(), L"--mods-dir", own_mods.native()},
                           account_for("sample"));
    EXPECT_EQ(apart.exit_code, 0u) << apart.standard_error;
    EXPECT_EQ(after_report(apart.standard_output), checking + verified_7 + host_line(runner.mods) + "\n");
    EXPECT_TRUE(std::filesystem::exists(own_mods / L"zelk.dll"));
    EXPECT_TRUE(testing::runner_starts(pc_.local_app_data()).empty());
}

// Through pipes a slow multi-megabyte download prints exactly what any
// install prints: no progress line, not one byte more, also when it breaks
// off half way.
TEST_F(PlayOnFakePc, ASlowDownloadAddsNothingToPipedOutput) {
    const PlayedRunner runner = add_larp_city();
    const auto done = install_only(runner, account_for("dll-paced"));
    EXPECT_EQ(done.exit_code, 0u) << done.standard_error;
    EXPECT_EQ(done.standard_error, "");
    EXPECT_EQ(after_report(done.standard_output),
              checking + verified_7 + host_line(runner.mods) +
                  "\nZelk is installed. You can start the game from your usual launcher too; press F8 in game for "
                  "Zelk.\n");
    EXPECT_EQ(read_file(runner.mods / L"zelk.dll"), served("dll-paced", "zelk.dll"));

    // Without this the verified build of the first install would still be there, and a broken
    // download would end in keeping it with exit code 0 instead of the failure wanted here.
    std::filesystem::remove_all(runner.mods);
    const auto broken = install_only(runner, account_for("dll-cut-at-half"));
    EXPECT_EQ(broken.exit_code, 1u);
    EXPECT_EQ(after_report(broken.standard_output), checking);
    EXPECT_TRUE(broken.standard_error.starts_with("Zelk Launcher: Could not verify the Zelk download: "))
        << broken.standard_error;
    EXPECT_TRUE(broken.standard_error.ends_with(". No DLL was changed.\n")) << broken.standard_error;
    // The whole error takes one line, so no progress text or second message was mixed into it.
    EXPECT_EQ(std::ranges::count(broken.standard_error, '\n'), 1) << broken.standard_error;
    EXPECT_FALSE(std::filesystem::exists(runner.mods / L"zelk.dll"));
}

TEST_F(PlayOnFakePc, ANeoRunnerGetsItsKeyBindingsOnceAndKeepsThePlayersOwn) {
    // The marker is in Neo and the runner one folder below, in Neo\app. The launcher then has to
    // use Neo\Local for the key bindings and not the PC's local app data.
    pc_.add_neo_marker(L"Neo");
    const PlayedRunner runner = add_runner(L"Neo\\app", L"larp.exe", {"LARP_NO_MODS"});
    const path key_file = neo_local_ / "larp/mods-data/zelk/keys.txt";
    const std::string neo_line = "Neo: Home opens Zelk for new profiles; existing key bindings are preserved.\n";

    const auto first = install_only(runner, account_for("sample"));
    EXPECT_EQ(first.exit_code, 0u) << first.standard_error;
    EXPECT_NE(first.standard_output.find(neo_line), std::string::npos) << first.standard_output;
    EXPECT_EQ(read_file(key_file), "menu=HOME\nconsole=F8\n");

    // The player's file has no console line. It must stay that way: an existing file is not
    // completed with the missing default.
    write_file(key_file, "menu=F2\n");
    // The time shows a rewrite that the content could not, such as the same text being saved
    // again.
    const auto written_at = std::filesystem::last_write_time(key_file);
    const auto later = install_only(runner, account_for("sample"));
    EXPECT_EQ(later.exit_code, 0u) << later.standard_error;
    EXPECT_NE(later.standard_output.find(neo_line), std::string::npos) << later.standard_output;
    EXPECT_EQ(read_file(key_file), "menu=F2\n");
    EXPECT_EQ(std::filesystem::last_write_time(key_file), written_at);
}

// The test build stops itself hard (TerminateProcess) at a chosen step of
// an update from build 7 to build 8; whatever the step, the mods folder
// holds a whole old or new module with a state that matches it or reads as
// unverified, and the next run recovers to a verified build 8.
class StoppedUpdate : public PlayOnFakePc, public ::testing::WithParamInterface<std::string> {};

// Installs build 7, stops the update to build 8 at the given step, inspects what is left, then
// runs the same update again without the stop.
TEST_P(StoppedUpdate, LeavesAWholeModuleAndTheNextRunRecovers) {
    const PlayedRunner runner = add_larp_city();
    install_build_7(runner);
    const std::string old_module = served("sample", "zelk.dll");
    const std::string new_module = served("sample-8", "zelk.dll");
    // The checks below tell the builds apart by their bytes and would prove nothing if both were
    // the same.
    ASSERT_NE(old_module, new_module);

    const auto stopped = run({L"--install-only", L"--runner", runner.exe.native()}, account_for("sample-8"),
                             {{L"ZELK_TEST_STOP_AT", platform::wide_from_utf8(GetParam())}});
    // This exit code is proof that the step was reached. A step name that the launcher does not
    // know would let the update finish and the rest of the test pass.
    ASSERT_EQ(stopped.exit_code, testing::test_launcher_stop_exit_code) << "did not stop at " << GetParam() << ": " << stopped.standard_output
                                      << stopped.standard_error;

    const std::string module = read_file(runner.mods / L"zelk.dll");
    EXPECT_TRUE(module == old_module || module == new_module) << "a module that is neither build";
    const std::string state = read_file(runner.mods / L".zelk-launcher-state.json");
    // The state names the module there, or another one: unverified.
    EXPECT_TRUE(state == verified_state_text(7, old_module) || state == verified_state_text(8, new_module)) << state;
    // The old module with the state of build 8 is the pair that must not occur. The new module
    // with the state of build 7 is allowed: the two do not match, so the next run treats the
    // module as unverified and installs it again.
    if (module == old_module) {
        EXPECT_NE(state, verified_state_text(8, new_module)) << "a state that vouches for a module that is not there";
    }

    const auto recovered = install_only(runner, account_for("sample-8"));
    ASSERT_EQ(recovered.exit_code, 0u) << recovered.standard_output << recovered.standard_error;
    EXPECT_EQ(read_file(runner.mods / L"zelk.dll"), new_module);
    EXPECT_EQ(read_file(runner.mods / L".zelk-launcher-state.json"), verified_state_text(8, new_module));
    // The second run must also clear away temporary files that the stopped one may have left.
    EXPECT_TRUE(temporary_files_in(runner.mods).empty());
}

// Test names may not contain hyphens, so they are taken out: "runner-checked" runs as
// runnerchecked. The launcher still receives the step with its hyphen.
INSTANTIATE_TEST_SUITE_P(Steps, StoppedUpdate,
                         ::testing::Values("locked", "checked", "runner-checked", "backed-up", "module-written",
                                           "state-written", "unlocked"),
                         [](const auto& param_info) {
                             std::string name = param_info.param;
                             std::erase(name, '-');
                             return name;
                         });

TEST(ProductLauncher, IgnoresTheTestBuildsVariables) {
    const std::string product = read_file(testing::products_folder() / L"zelk-launcher.exe");
    const std::u16string variable = u"ZELK_TEST_";
    // Windows programs keep wide strings as UTF-16, two bytes for each character, so the ten
    // characters become a pattern of 20 bytes to look for. The plain one-byte spelling is searched
    // for separately below.
    const std::string wide(reinterpret_cast<const char*>(variable.data()), variable.size() * 2);
    EXPECT_EQ(product.find(wide), std::string::npos) << "build/bin/zelk-launcher.exe names a test build's variable";
    EXPECT_EQ(product.find("ZELK_TEST_"), std::string::npos);
    const std::string test_build = read_file(testing::test_launcher_folder() / L"zelk-launcher.exe");
    // The same search has to succeed on the test build. Otherwise its silence about the product
    // could just mean that the pattern is wrong.
    EXPECT_NE(test_build.find(wide), std::string::npos) << "the search would not see them";
}

// Built on ReleaseSiteTest and not on PlayOnFakePc, whose SetUp would put the test build in place
// of the product.
class ProductOnFakePc : public testing::ReleaseSiteTest {};

TEST_F(ProductOnFakePc, NeitherInstallsFromTheSiteNorStopsWhereTheTestBuildWould) {
    // The product asks its own release site: only tools/test's network
    // namespace keeps that question on this machine.
    ASSERT_TRUE(testing::in_test_network_namespace())
        << "this test makes the product ask its real release site; run it through tools/test, whose private "
           "network namespace nothing leaves";
    FakePc pc;
    const path exe = testing::runner_stand_in_at(pc.path_of(L"Games\\LarpCity\\larp.exe"), {"LARP_NO_MODS"});
    testing::title_stand_in_in(exe.parent_path());
    const std::string account = account_for("sample");
    auto environment = test_build_environment(account);
    environment[L"ZELK_TEST_STOP_AT"] = L"locked";
    const auto result = pc.run_launcher(LauncherRun{
        .arguments = {L"--install-only", L"--runner", exe.native()},
        .environment = std::move(environment),
        .through_batch_file = true});
    // The product asks its own release site, which no test can reach.
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_TRUE(result.standard_error.starts_with("Zelk Launcher: Could not verify the Zelk download: "))
        << result.standard_error;
    EXPECT_TRUE(requests(account).empty());
    EXPECT_FALSE(std::filesystem::exists(exe.parent_path() / L"mods" / L"zelk.dll"));
}

}  // namespace
}  // namespace zelk
