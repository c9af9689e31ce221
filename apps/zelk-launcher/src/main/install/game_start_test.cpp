// The game start with real processes: runner stand-ins (copies of
// larp-runner.exe) that record what they were given, and the idle stand-in
// as the game.
#include "main/install/game_start.h"

#include "main/install/windows_command_line.h"
#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/testing/background_program.h"
#include "zelk/testing/environment_override.h"
#include "zelk/testing/linux_side.h"
#include "zelk/testing/runner_stand_ins.h"
#include "zelk/testing/status_capture.h"
#include "zelk/testing/temporary_folder.h"
#include "zelk/text/path_text.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

namespace zelk {
namespace {

using testing::TemporaryFolder;
using testing::read_file;
using testing::utf8_of;
using testing::write_file;

class GameStart : public ::testing::Test {
protected:
    GameStart() {
        runner_.exe = folder_.path() / L"L" / L"larp.exe";
        runner_.game_exe = testing::idle_program_named(folder_.path() / L"G", L"game_scarlett_master.exe");
        runner_.local_app_data = folder_.path() / L"U" / L"Local";
        runner_.mods_folder = folder_.path() / L"M";
        runner_.host_folder = runner_.mods_folder;
    }
    ~GameStart() override { testing::end_recorded_processes(testing::runner_starts(runner_.local_app_data)); }

    std::filesystem::path game_log() const { return runner_.local_app_data / L"larp/logs" / L"zelk-launcher.log"; }
    // The kind's id names the runner: "larp" for the fixture's LarpCity.
    std::string header(std::string_view runner_id = "larp") const {
        return "\n[Zelk Launcher] Runner: " + std::string(runner_id) + " | mods folder: " +
               text::utf8_of_path(runner_.mods_folder) + "\n";
    }
    std::string started_line() const {
        return "Runner started with the bundled Zelk host. Startup errors: " +
               text::utf8_of_path(runner_.local_app_data / "larp/logs/zelk-host.log");
    }

    TemporaryFolder folder_;
    ResolvedRunner runner_;
    testing::StatusCapture status_;
};

struct KindCase {
    std::string name;
    RunnerKind kind;
    std::wstring program;
    std::vector<std::string> arguments_after_game;
    std::map<std::string, std::optional<std::string>> variables;  // nothing: not set; "mods": the mods folder
};

class GameStartByKind : public GameStart, public ::testing::WithParamInterface<KindCase> {};

TEST_P(GameStartByKind, StartsTheRunnerWithItsArgumentsFolderEnvironmentAndLog) {
    runner_.kind = GetParam().kind;
    runner_.exe = testing::runner_stand_in_at(folder_.path() / L"L" / GetParam().program);
    // A handle this process could hand on: the runner must not get it.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const auto probe_file = folder_.path() / L"probe.txt";
    const platform::UniqueHandle probe(::CreateFileW(probe_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(probe.valid());
    const testing::EnvironmentOverride probe_value(
        {{L"ZELK_STAND_IN_PROBE_HANDLE", std::to_wstring(reinterpret_cast<std::uintptr_t>(probe.get()))}});
    // This process's own standard input is a file meanwhile: the runner
    // must get the null device, never what its starter reads from.
    const auto input_file = folder_.path() / L"typed.txt";
    write_file(input_file, "typed by the player");
    const platform::UniqueHandle input(::CreateFileW(input_file.c_str(), GENERIC_READ, FILE_SHARE_READ, &inheritable,
                                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(input.valid());
    const HANDLE own_input = ::GetStdHandle(STD_INPUT_HANDLE);
    ::SetStdHandle(STD_INPUT_HANDLE, input.get());

    const auto started = start_game(runner_);
    ::SetStdHandle(STD_INPUT_HANDLE, own_input);
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_EQ(status_.lines(), std::vector<std::string>{started_line()});

    const auto starts = testing::wait_for_runner_starts(runner_.local_app_data, 1);
    ASSERT_EQ(starts.size(), 1u);
    const auto& start = starts[0];
    std::vector<std::string> arguments = {GetParam().kind == RunnerKind::MiniXS ? "play" : "run",
                                          utf8_of(runner_.game_exe)};
    arguments.insert(arguments.end(), GetParam().arguments_after_game.begin(), GetParam().arguments_after_game.end());
    EXPECT_EQ(start["arguments"], nlohmann::json(arguments));
    EXPECT_EQ(start["working_folder"], utf8_of(runner_.exe.parent_path()));
    EXPECT_TRUE(start.contains("game_process_id")) << start.dump();

    const auto& environment = start["environment"];
    EXPECT_EQ(environment.value("LOCALAPPDATA", ""), utf8_of(runner_.local_app_data));
    EXPECT_EQ(environment.value("LARP_GAME_DIR", ""), utf8_of(folder_.path() / L"G"));
    EXPECT_EQ(environment.value("LARP_GAME_EXE", ""), utf8_of(runner_.game_exe));
    EXPECT_EQ(environment.value("ZELK_CLIENT_DLL", ""), utf8_of(runner_.mods_folder / "zelk.dll"));
    EXPECT_EQ(environment.value("ZELK_HOST_LOG", ""), utf8_of(runner_.local_app_data / "larp/logs/zelk-host.log"));
    EXPECT_TRUE(environment.contains("PATH") || environment.contains("Path")) << "the launcher's own environment";
    for (const auto& [name, value] : GetParam().variables) {
        // "mods" stands for the runner's mods folder.
        if (value) EXPECT_EQ(environment.value(name, "(not set)"), *value == "mods" ? utf8_of(runner_.mods_folder) : *value) << name;
        else EXPECT_FALSE(environment.contains(name)) << name;
    }

    // Windowless: a console of its own (CREATE_NO_WINDOW), shared with
    // nobody, not this process's nor none at all.
    EXPECT_EQ(start["console_processes"], nlohmann::json::array({start["process_id"]})) << start.dump();
    EXPECT_EQ(start["standard_input"]["type"], "character") << "the null device";
    EXPECT_EQ(start["standard_output"]["is_game_log"], true) << start["standard_output"].dump();
    EXPECT_EQ(start["standard_error"]["is_game_log"], true) << start["standard_error"].dump();
    EXPECT_FALSE(start["probe"].value("valid", false) && start["probe"].value("path", "").ends_with("probe.txt"))
        << "the runner inherited a handle that is not one of its standard handles: " << start["probe"].dump();

    // The header, then the runner's own output.
    testing::end_recorded_processes(starts);
    const std::string log = read_file(game_log());
    const std::string kind_header = header(*GetParam().variables.at("ZELK_RUNNER"));
    EXPECT_TRUE(log.starts_with(kind_header)) << log;
    EXPECT_NE(log.find("[runner stand-in] started ", kind_header.size()), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GameStartByKind,
    ::testing::Values(KindCase{"LarpCity", RunnerKind::LarpCity, L"larp.exe", {"--execute"},
                               {{"ZELK_RUNNER", "larp"}, {"LARP_NO_MODS", "0"}, {"LARP_MODS", "mods"},
                                {"LARP_MODS_DIR", "mods"}}},
                      KindCase{"Vodka", RunnerKind::Vodka, L"vodka.exe", {"--execute"},
                               {{"ZELK_RUNNER", "vodka"}, {"LARP_NO_MODS", "0"}, {"LARP_MODS", std::nullopt},
                                {"LARP_MODS_DIR", "mods"}}},
                      KindCase{"MiniXS", RunnerKind::MiniXS, L"MiniXS.exe", {},
                               {{"ZELK_RUNNER", "minixs"}, {"LARP_NO_MODS", "0"}, {"LARP_MODS", std::nullopt},
                                {"LARP_MODS_DIR", std::nullopt}}},
                      KindCase{"ReVIctory", RunnerKind::ReVIctory, L"victory.exe", {"--execute"},
                               {{"ZELK_RUNNER", "revictory"}, {"VICTORY_MODS", "1"}, {"LARP_MODS", std::nullopt},
                                {"LARP_MODS_DIR", std::nullopt}}}),
    [](const auto& param_info) { return param_info.param.name; });

TEST_F(GameStart, EachStartAppendsItsHeaderAfterWhatTheLogHeld) {
    runner_.exe = testing::runner_stand_in_at(runner_.exe);
    write_file(game_log(), "earlier output");
    for (int start = 1; start <= 2; ++start) {
        const auto started = start_game(runner_);
        ASSERT_TRUE(started.has_value()) << started.error();
        ASSERT_EQ(testing::wait_for_runner_starts(runner_.local_app_data, start).size(), static_cast<std::size_t>(start));
    }
    testing::end_recorded_processes(testing::runner_starts(runner_.local_app_data));
    const std::string log = read_file(game_log());
    ASSERT_TRUE(log.starts_with("earlier output" + header())) << log;
    EXPECT_NE(log.find(header(), header().size() + 14), std::string::npos) << log;
}

TEST_F(GameStart, FailuresNameWhatWasMissing) {
    runner_.exe = testing::runner_stand_in_at(runner_.exe);
    {
        ResolvedRunner runner = runner_;
        runner.game_exe = L"game_scarlett_master.exe";
        EXPECT_EQ(start_game(runner).error(), "Missing game folder");
        runner = runner_;
        runner.exe = L"larp.exe";
        EXPECT_EQ(start_game(runner).error(), "Missing runner folder");
    }
    {
        ResolvedRunner runner = runner_;
        write_file(folder_.path() / L"blocked", "a file where a folder must go");
        runner.local_app_data = folder_.path() / L"blocked" / L"Local";
        const auto started = start_game(runner);
        ASSERT_FALSE(started.has_value());
        EXPECT_TRUE(started.error().starts_with("Could not prepare the game log: ")) << started.error();
    }
    {
        ResolvedRunner runner = runner_;
        runner.exe = folder_.path() / L"L" / L"gone" / L"larp.exe";
        const auto started = start_game(runner);
        ASSERT_FALSE(started.has_value());
        EXPECT_TRUE(started.error().starts_with("Could not start the runner: ")) << started.error();
        EXPECT_GT(started.error().size(), std::string("Could not start the runner: ").size());
        // What was appended before the start stays.
        EXPECT_EQ(read_file(game_log()), header());
    }
    EXPECT_TRUE(status_.lines().empty());
}

// A game log that cannot be opened or written stops the start: no runner
// runs without its output going somewhere.
struct GameLogCase {
    std::string name;
    bool disk_full;  // the log is a link to /dev/full; otherwise a folder stands in its place
    std::string error;
};

class GameLogFailures : public GameStart, public ::testing::WithParamInterface<GameLogCase> {};

TEST_P(GameLogFailures, StopTheStartWithTheirMessage) {
    runner_.exe = testing::runner_stand_in_at(runner_.exe);
    std::filesystem::create_directories(game_log().parent_path());
    std::optional<testing::LinuxLink> full;
    if (GetParam().disk_full) full.emplace(game_log(), "/dev/full");
    else std::filesystem::create_directories(game_log());
    const auto started = start_game(runner_);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), GetParam().error);
    EXPECT_TRUE(testing::runner_starts(runner_.local_app_data).empty());
    EXPECT_TRUE(status_.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Logs, GameLogFailures,
    ::testing::Values(
        GameLogCase{"AFolderInItsPlace", false, "Could not open the game log: Access denied."},
        GameLogCase{"ADiskThatIsFull", true, "Could not write the game log: Disk full."}),
    [](const auto& named) { return named.param.name; });

class OpenModsFolder : public ::testing::Test {
protected:
    TemporaryFolder folder_;
    const std::filesystem::path mods_ = folder_.path() / L"Runner Mods" / L"mods";
};

TEST_F(OpenModsFolder, CreatesTheFolderAndOpensItInExplorer) {
    const auto system_root = testing::system_root_with_explorer(folder_.path() / L"Windows");
    const testing::EnvironmentOverride root({{L"SystemRoot", system_root.native()}});
    testing::StatusCapture status;
    const auto opened = open_mods_folder(mods_);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    EXPECT_TRUE(std::filesystem::is_directory(mods_));
    const auto starts = testing::wait_for_explorer_starts(system_root, 1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]["arguments"], nlohmann::json::array({utf8_of(mods_)}));
    EXPECT_TRUE(status.lines().empty());
}

TEST_F(OpenModsFolder, NeedsAnAbsoluteSystemRoot) {
    for (const std::optional<std::wstring>& value : {std::optional<std::wstring>(L"Windows"), std::optional<std::wstring>()}) {
        const testing::EnvironmentOverride root({{L"SystemRoot", value}});
        const auto opened = open_mods_folder(mods_);
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error(), "Windows SystemRoot is unavailable.");
        EXPECT_TRUE(std::filesystem::is_directory(mods_)) << "the folder is created first";
    }
}

TEST_F(OpenModsFolder, FailuresNameTheFolder) {
    write_file(folder_.path() / L"Runner Mods", "a file");
    const auto opened = open_mods_folder(mods_);
    ASSERT_FALSE(opened.has_value());
    EXPECT_TRUE(opened.error().starts_with("Could not create mods folder " + text::utf8_of_path(mods_) + ": "))
        << opened.error();

    const testing::EnvironmentOverride root({{L"SystemRoot", (folder_.path() / L"NoExplorer").native()}});
    const auto other = folder_.path() / L"other";
    const auto missing = open_mods_folder(other);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().starts_with("Could not open mods folder " + text::utf8_of_path(other) + ": "))
        << missing.error();
}

// What a line of the window names, shown in the Explorer stand-in: a file
// selected in its folder (Explorer's "/select," and the path in quotes), a
// folder opened, and a file not yet written its folder.
struct ShowCase {
    const char* name;
    const wchar_t* target;  // in the logs folder of "Zelk Spiele \u00e9t\u00e9"; none: that folder
    std::string argument;   // the one argument Explorer reads, "{}" the target's folder path
};

class ShowInExplorer : public ::testing::TestWithParam<ShowCase> {
protected:
    ShowInExplorer() {
        write_file(logs_ / L"zelk-host.log", "host: installed\n");
    }
    TemporaryFolder folder_;
    const std::filesystem::path logs_ = folder_.path() / L"Zelk Spiele \u00e9t\u00e9" / L"logs";
};

TEST_P(ShowInExplorer, SelectsAFileOrOpensAFolder) {
    const auto system_root = testing::system_root_with_explorer(folder_.path() / L"Windows");
    const testing::EnvironmentOverride root({{L"SystemRoot", system_root.native()}});
    const auto shown = show_in_explorer(GetParam().target ? logs_ / GetParam().target : logs_);
    ASSERT_TRUE(shown.has_value()) << shown.error();
    const auto starts = testing::wait_for_explorer_starts(system_root, 1);
    ASSERT_EQ(starts.size(), 1u);
    std::string argument = GetParam().argument;
    argument.replace(argument.find("{}"), 2, utf8_of(logs_));
    EXPECT_EQ(starts[0]["arguments"], nlohmann::json::array({argument}));
    if (argument.starts_with("/select,")) {
        const std::string line = starts[0]["command_line"];
        EXPECT_TRUE(line.ends_with(" /select,\"" + argument.substr(8) + "\"")) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, ShowInExplorer,
                         ::testing::Values(ShowCase{"AFile", L"zelk-host.log", "/select,{}\\zelk-host.log"},
                                           ShowCase{"AFileNamedWithForwardSlashes", L"../logs/zelk-host.log",
                                                    "/select,{}\\..\\logs\\zelk-host.log"},
                                           ShowCase{"AFolder", nullptr, "{}"},
                                           ShowCase{"AFileNotYetWritten", L"zelk-crash-12.dmp", "{}"}),
                         [](const auto& named) { return std::string(named.param.name); });

TEST_F(ShowInExplorer, SaysSoWhenNeitherTheTargetNorItsFolderIsThere) {
    const auto system_root = testing::system_root_with_explorer(folder_.path() / L"Windows");
    const testing::EnvironmentOverride root({{L"SystemRoot", system_root.native()}});
    const auto missing = logs_ / L"gone" / L"zelk-host.log";
    const auto shown = show_in_explorer(missing);
    ASSERT_FALSE(shown.has_value());
    EXPECT_EQ(shown.error(), "Could not show " + utf8_of(missing) + ": neither it nor its folder is there.");
    EXPECT_TRUE(testing::explorer_starts(system_root).empty());
}

TEST(WindowsCommandLineRoundTrip, ProgramsReadTheArgumentsBackExactly) {
    const std::vector<std::u16string> arguments = {u"run",          u"D:\\My Games\\game_scarlett_master.exe",
                                                   u"--execute",    u"",
                                                   u"C:\\trail\\",  u"C:\\My Mods\\",
                                                   u"say \"hi\"",   u"a\\\\\"b",
                                                   u"tab\tand end"};
    const std::u16string line = windows_command_line(std::filesystem::path(L"C:\\Program Files\\L\\larp.exe"), arguments);
    int count = 0;
    const platform::UniqueLocalMemory<wchar_t*> words(
        ::CommandLineToArgvW(reinterpret_cast<const wchar_t*>(line.c_str()), &count));
    ASSERT_TRUE(words);
    ASSERT_EQ(count, static_cast<int>(arguments.size()) + 1);
    EXPECT_EQ(std::wstring(words.get()[0]), L"C:\\Program Files\\L\\larp.exe");
    for (std::size_t i = 0; i < arguments.size(); ++i)
        EXPECT_EQ(std::wstring(words.get()[i + 1]), std::wstring(arguments[i].begin(), arguments[i].end())) << i;
}

}  // namespace
}  // namespace zelk
