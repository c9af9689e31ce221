// The real launcher on a fake PC: --list, --check, the settings file, and
// --setup with answers on standard input that end before any install. None
// starts or meets a runner process, so they run beside other tests.
#include "console_flow_expectations.h"

namespace zelk {
namespace {

using namespace console_testing;

// The three runners come from three different sources: AmericasLauncher's settings, the VODKA
// launcher's settings and the launcher's own folder. The expected text fixes their order as well
// as their wording, so a change in the order of the search fails here too.
TEST(ConsoleList, ShowsEveryRunnerWithItsKindLabelAndAdvice) {
    FakePc pc;
    const path americas = pc.add_americas_runner("larpcity");
    pc.write_americas_config({{"SelectedRunnerId", "larpcity"}});
    const path vodka = pc.add_runner(L"Games\\Vodka\\vodka.exe");
    // The VODKA runner lies in a folder of its own, so it can be listed only because this setting
    // points at it.
    pc.write_vodka_config({{"larpExe", json_path(vodka)}});
    // The one marker LARP_MODS_DIR gives this larp.exe another label than the LarpCity one, and a
    // fourth column with advice. The other two rows have no advice and end after their source,
    // without a trailing separator.
    const path beside = pc.add_runner(pc.launcher_folder() / L"larp.exe", {"LARP_MODS_DIR"});

    const auto result = pc.run_launcher(LauncherRun{.arguments = {L"--list"}, .through_batch_file = true});
    expect_run(result, 0,
               fmt::format("LarpCity / larp | {} | from AmericasLauncher (larpcity)\n"
                           "VODKA | {} | from the VODKA launcher\n"
                           "larp with the Zelk mod API | {} | from beside this launcher | This larp loads mods only "
                           "from the folder LARP_MODS names: start it from the Zelk launcher, which sets it.\n",
                           shown(americas), shown(vodka), shown(beside)),
               "");
}

// Having no runner is a valid answer for a list: exit code 0, with the hint on standard output.
// The same empty PC makes --check fail with exit code 1 and an error.
TEST(ConsoleList, SaysSoWhenThereIsNone) {
    FakePc pc;
    expect_run(pc.run_launcher({L"--list"}), 0,
               "No runners found. Run launcher.bat --setup and pick your runner's program.\n", "");
}

// --setup comes first on the command line and a usable answer waits on standard input, so neither
// the order of the options nor the input may decide. The missing settings file at the end shows
// that no pick was saved.
TEST(ConsoleList, WinsOverTheSetup) {
    FakePc pc;
    // The program is one folder below the launcher's, in J, and is still reported as lying beside
    // the launcher.
    const path jaxe = pc.add_runner(pc.launcher_folder() / L"J\\jaxe.exe");
    const auto result = pc.run_launcher(LauncherRun{.arguments = {L"--setup", L"--list"}, .standard_input = "1\n"});
    expect_run(result, 0,
               fmt::format("Jaxe | {} | from beside this launcher | Zelk is installed; start Jaxe the way you always "
                           "do.\n",
                           shown(jaxe)),
               "");
    EXPECT_FALSE(std::filesystem::exists(pc.settings_file()));
}

// The runner's folder is named bin, and its mods folder is then expected next to bin and not
// inside it: X\bin\larp.exe goes with X\mods. The game is still found in bin, beside the program.
TEST(ConsoleCheck, ReportsALarpCityRunnerInBin) {
    FakePc pc;
    const path exe = pc.add_runner(L"X\\bin\\larp.exe", larp_city);
    const path game = pc.add_game(L"X\\bin");
    const auto result = pc.run_launcher(
        LauncherRun{.arguments = {L"--check", L"--runner", exe.native()}, .through_batch_file = true});
    expect_run(result, 0, larp_city_report(pc, exe, game, pc.path_of(L"X\\mods")), "");
    EXPECT_FALSE(std::filesystem::exists(pc.path_of(L"X\\mods"))) << "a check creates nothing";
    EXPECT_FALSE(std::filesystem::exists(pc.settings_file()));
}

// Two runs on one PC. The first has no --runner and must get X\bin\larp.exe from the settings
// file; the second names another runner while that file still points to X, so the option has to
// win over the file.
TEST(ConsoleCheck, RunnerFromTheSettingsFileAndARelativeRunnerOption) {
    FakePc pc;
    const path exe = pc.add_runner(L"X\\bin\\larp.exe", larp_city);
    const path game = pc.add_game(L"X\\bin");
    pc.add_file(pc.settings_file(), settings_text(exe));
    expect_run(pc.run_launcher({L"--check"}), 0, larp_city_report(pc, exe, game, pc.path_of(L"X\\mods")), "");

    // --runner is taken from the current folder, the fake PC's root here.
    const path other = pc.add_runner(L"Y\\larp.exe", larp_city);
    // Y is not a bin folder, so here the mods folder is expected inside it, as Y\mods, unlike
    // X\bin with X\mods above.
    const path other_game = pc.add_game(L"Y");
    expect_run(pc.run_launcher({L"--check", L"--runner", L"Y\\larp.exe"}), 0,
               larp_city_report(pc, other, other_game, pc.path_of(L"Y\\mods")), "");
}

// --mods-dir M is relative and ends up under the fake PC's root, the current folder of the run. It
// moves the Mods line alone: the Host line stays at X\mods\zelk_host.dll, where the runner itself
// loads modules from.
TEST(ConsoleCheck, ModsDirIsToldToTheRunner) {
    FakePc pc;
    const path exe = pc.add_runner(L"X\\bin\\larp.exe", larp_city);
    const path game = pc.add_game(L"X\\bin");
    const auto result = pc.run_launcher({L"--check", L"--runner", exe.native(), L"--mods-dir", L"M"});
    expect_run(result, 0,
               fmt::format("Runner: {} (LarpCity / larp)\nGame: {}\nMods: {}\nSave data: {}\nShader cache: {}\n"
                           "Host: {}\n",
                           shown(exe), shown(game), shown(pc.path_of(L"M")), shown(pc.local_app_data() / L"larp\\data"),
                           shown(pc.local_app_data() / L"larp\\cache"), shown(pc.path_of(L"X\\mods\\zelk_host.dll"))),
               "");
}

// A command prompt keeps a current folder for every drive it has visited,
// in the variables "=C:", "=D:" and so on: D:larp.exe is larp.exe in the
// current folder of D:, and without one at the root of D:. It is never
// another runner, as it would be if the value counted as no runner named.
// Wine's two drives: the fake PC lies on one (C:), the launcher starts in
// the other's root (Z:\).
TEST(ConsoleCheck, ADriveRelativeRunnerAndModsFolderAreTakenOnTheirDrive) {
    FakePc pc;
    // A complete runner with its game beside the launcher acts as a decoy. If the drive-relative
    // value were dropped, the search would find this one and the check would succeed with the
    // wrong path.
    pc.add_runner(pc.launcher_folder() / L"larp.exe", larp_city);
    pc.add_game(pc.launcher_folder());
    const path exe = pc.add_runner(L"Runners\\larp.exe", larp_city);
    const path game = pc.add_game(L"Runners");
    // root_name() is the drive without a backslash, such as C:, so joining it with larp.exe gives
    // C:larp.exe, a path relative to that drive's current folder.
    const std::wstring drive = pc.root().root_name().native();
    // The launcher has to start on the other drive. On the same drive its own current folder would
    // settle what C:larp.exe means, and the variable would not be tested.
    const path other_drive = drive == L"Z:" ? L"C:\\" : L"Z:\\";
    const std::vector<std::wstring> arguments = {L"--check", L"--runner", drive + L"larp.exe", L"--mods-dir", drive + L"m"};

    // With "=C:" set to the Runners folder, C:larp.exe becomes Runners\larp.exe and C:m becomes
    // Runners\m. The host is still expected in Runners\mods, since --mods-dir does not move it.
    const auto in_its_folder = pc.run_launcher(LauncherRun{.arguments = arguments,
                                                           .environment = {{L"=" + drive, exe.parent_path().native()}},
                                                           .working_folder = other_drive});
    expect_run(in_its_folder, 0,
               fmt::format("Runner: {} (LarpCity / larp)\nGame: {}\nMods: {}\nSave data: {}\nShader cache: {}\n"
                           "Host: {}\n",
                           shown(exe), shown(game), shown(exe.parent_path() / L"m"),
                           shown(pc.local_app_data() / L"larp\\data"), shown(pc.local_app_data() / L"larp\\cache"),
                           shown(exe.parent_path() / L"mods\\zelk_host.dll")),
               "");

    // std::nullopt takes the variable out of the environment, so C:larp.exe now means C:\larp.exe.
    // No program is there, and the error has to name that full path instead of falling back to the
    // decoy.
    const auto at_its_root = pc.run_launcher(LauncherRun{
        .arguments = arguments, .environment = {{L"=" + drive, std::nullopt}}, .working_folder = other_drive});
    expect_run(at_its_root, 1, "", failure("Not a runner program: " + platform::utf8_from_wide(drive) + "\\larp.exe"));
}

// The empty marker list makes a program that shows no sign of mod support. It is still found as
// the selected runner, and the refusal names it; nothing reaches standard output because the check
// stops before its report.
TEST(ConsoleCheck, RefusesARunnerThatCannotLoadMods) {
    FakePc pc;
    const path exe = pc.add_americas_runner("larpcity", L"larp.exe", {});
    pc.write_americas_config({{"SelectedRunnerId", "larpcity"}});
    expect_run(pc.run_launcher({L"--check"}), 1, "",
               failure(shown(exe) + ": This runner can't load mods, so Zelk can't run on it. Use LarpCity, VODKA or "
                                    "another runner from the list in the README."));
}

// The version is the number 3 and not a string, and is shown as "not reported"; the string "3.0"
// in a later test is shown as it stands. The game is in a folder away from the runner and is found
// through GameExe.
TEST(ConsoleCheck, AmericasRunnerWithItsVersionAndAnOlderCopy) {
    FakePc pc;
    const path exe = pc.add_americas_runner("larpcity");
    const path game = pc.add_game(L"Game");
    pc.write_americas_config({{"SelectedRunnerId", "larpcity"},
                              {"InstalledVersions", {{"larpcity", 3}}},
                              {"GameExe", json_path(game)}});
    // One module lies in the runner's own mods folder and one in the larp/mods folder under local
    // app data. The first folder wins and becomes the reported mods folder; the second is named on
    // a line of its own after the report.
    const path host = pc.add_module(exe.parent_path() / L"mods", L"zelk.dll").parent_path();
    const path older = pc.add_module(pc.local_app_data() / L"larp/mods", L"zelk_host.dll");

    expect_run(pc.run_launcher({L"--check"}), 0,
               fmt::format("Americas runner: larpcity (not reported)\n{}"
                           "Older copy, not loaded by this runner (an earlier folder wins): {}\n",
                           larp_city_report(pc, exe, game, host), shown(older)),
               "");
}

// The ids larpcity (built in) and LarpCity (InstalledVersions) both find
// sources\larpcity\larp.exe on Windows' file system: one runner, which the
// list shows and the check resolves alike.
TEST(ConsoleListAndCheck, CountOneRunnerFoundUnderTwoLetterCasesOfItsIdOnce) {
    FakePc pc;
    pc.add_americas_runner("larpcity");
    const path game = pc.add_game(L"Game");
    // No SelectedRunnerId is written, so --check succeeds only if both spellings count as one
    // runner; two would leave the choice open. GameFolder names the folder of the game here, where
    // other tests give the program in GameExe.
    pc.write_americas_config({{"InstalledVersions", {{"LarpCity", "2.1"}}}, {"GameFolder", json_path(game.parent_path())}});
    // The expected path is spelled as in InstalledVersions, LarpCity, although the runner was
    // added as larpcity. Both outputs must use this spelling.
    const path exe = pc.americas_folder() / L"sources\\LarpCity\\larp.exe";

    expect_run(pc.run_launcher({L"--list"}), 0,
               fmt::format("LarpCity / larp | {} | from AmericasLauncher (LarpCity)\n", shown(exe)), "");
    expect_run(pc.run_launcher({L"--check"}), 0,
               "Americas runner: LarpCity (2.1)\n" + larp_city_report(pc, exe, game, exe.parent_path() / L"mods"), "");
}

// The path given to --runner is in capitals throughout, while the settings hold the id in small
// letters. The match has to ignore case to find version 3.0; the id is then printed as the
// settings spell it, and the path as the user typed it.
TEST(ConsoleCheck, TheAmericasRunnerNamedInAnotherLetterCaseKeepsItsVersion) {
    FakePc pc;
    const path exe = pc.add_americas_runner("larpcity");
    const path game = pc.add_game(L"Game");
    pc.write_americas_config({{"SelectedRunnerId", "larpcity"},
                              {"InstalledVersions", {{"larpcity", "3.0"}}},
                              {"GameExe", json_path(game)}});
    std::wstring upper = exe.native();
    // Only the ASCII letters a to z are raised, so drive, separators and digits stay as they are
    // and the result names the same file on Windows' file system.
    for (wchar_t& c : upper)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');

    expect_run(pc.run_launcher({L"--check", L"--runner", upper}), 0,
               "Americas runner: larpcity (3.0)\n" +
                   larp_city_report(pc, upper, game, path(upper).parent_path() / L"mods"),
               "");
}

// One value for LOCALAPPDATA: std::nullopt removes the variable from the launcher's environment,
// while a string is set exactly as written.
struct EnvironmentCase {
    const char* name;
    std::optional<std::wstring> local_app_data;
};

class ConsoleLocalAppData : public ::testing::TestWithParam<EnvironmentCase> {};

// Even --list, which needs no particular runner, ends with exit code 1 here. A relative folder is
// treated like a missing one instead of being resolved against the current folder.
TEST_P(ConsoleLocalAppData, MustBeAnAbsoluteFolder) {
    FakePc pc;
    const auto result = pc.run_launcher(
        LauncherRun{.arguments = {L"--list"}, .environment = {{L"LOCALAPPDATA", GetParam().local_app_data}}});
    expect_run(result, 1, "", failure("Windows LOCALAPPDATA is unavailable."));
}

// C:AppData counts as not absolute although it names a drive: without a backslash after the colon
// it depends on that drive's current folder.
INSTANTIATE_TEST_SUITE_P(Values, ConsoleLocalAppData,
                         ::testing::Values(EnvironmentCase{"Unset", std::nullopt},
                                           EnvironmentCase{"Relative", L"AppData\\Local"},
                                           EnvironmentCase{"DriveRelative", L"C:AppData"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The bytes go into the settings file unchanged, and the reason is the text expected after the
// file's path in the error.
struct BrokenSettingsCase {
    const char* name;
    std::string bytes;
    std::string reason;
};

class ConsoleBrokenSettings : public ::testing::TestWithParam<BrokenSettingsCase> {};

// Every console run stops, and the file stays as it is for the user to fix.
TEST_P(ConsoleBrokenSettings, EndEveryRunAndAreNeverOverwritten) {
    FakePc pc;
    // A runner and its game lie ready beside the launcher, so without the broken file the runs
    // would have something to work with. The failure can then come only from the settings.
    pc.add_runner(pc.launcher_folder() / L"larp.exe", larp_city);
    pc.add_game(pc.launcher_folder());
    pc.add_file(pc.settings_file(), GetParam().bytes);
    const std::string error = failure(fmt::format("{}: {}", shown(pc.settings_file()), GetParam().reason));

    // All three modes must give the same error and print nothing else. The answer "1" is there so
    // that a setup that went on to its questions would have input to act on and could save over
    // the file.
    for (const auto& arguments : std::vector<std::vector<std::wstring>>{{L"--list"}, {L"--check"}, {L"--setup"}}) {
        const auto result = pc.run_launcher(LauncherRun{.arguments = arguments, .standard_input = "1\n"});
        expect_run(result, 1, "", error);
    }
    // Compared once after all three runs, byte for byte, so a rewrite by one of them shows even if
    // it kept the meaning.
    EXPECT_EQ(read_file(pc.settings_file()), GetParam().bytes);
}

// The columns count from 1: in {"larp": C:\x} the nine characters before C put the error at column
// 10, and the 5 of the wrong type stands there too. The large file has 12 characters around its
// x's, so 1,048,577 - 12 of them make it exactly one byte longer than 1 MiB while it is still
// valid JSON.
INSTANTIATE_TEST_SUITE_P(
    Files, ConsoleBrokenSettings,
    ::testing::Values(
        BrokenSettingsCase{"NotJson", "{\"larp\": C:\\x}", "invalid literal at line 1 column 10"},
        BrokenSettingsCase{"OverTheSizeLimit", "{\"larp\": \"" + std::string(1'048'577 - 12, 'x') + "\"}",
                           "file exceeds size limit"},
        BrokenSettingsCase{"WrongType", "{\"larp\": 5}", "invalid type for `larp`: expected a string or null, found a number at line 1 column 10"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// An empty object is accepted as a settings file that names nothing, so the run goes on to the
// search and fails there for want of a runner, not with a complaint about the file.
TEST(ConsoleSettings, EmptyObjectIsAnEmptyProfile) {
    FakePc pc;
    pc.add_file(pc.settings_file(), "{}");
    expect_run(pc.run_launcher({L"--check"}), 1, "",
               failure("No runner found. Run launcher.bat --setup and pick your runner's program (larp.exe, "
                       "vodka.exe, victory.exe...)."));
}

// The settings file names a runner that would pass the check. A missing --profile file must still
// be an error, since falling back would check a setup the user did not ask for. The error repeats
// the name as it was typed.
TEST(ConsoleSettings, ProfileOptionReplacesTheSettingsFile) {
    FakePc pc;
    const path exe = pc.add_runner(L"X\\bin\\larp.exe", larp_city);
    pc.add_game(L"X\\bin");
    pc.add_file(pc.settings_file(), settings_text(exe));
    // Read from the current folder, the fake PC's root here.
    expect_run(pc.run_launcher({L"--check", L"--profile", L"missing.json"}), 1, "",
               failure("missing.json: File not found."));
}

// ConsoleSetup is already a test fixture and brings setup() and listed(); WithParamInterface adds
// the parameter without a second fixture base.
class ConsoleWrongAnswer : public ConsoleSetup, public ::testing::WithParamInterface<PickCase> {};

// The list and the prompt still appear on standard output, because the answer is read after them.
// A wrong answer is not asked for again: the run ends with exit code 1 and leaves no settings
// file.
TEST_P(ConsoleWrongAnswer, EndsTheRunWithoutSaving) {
    const auto result = setup(GetParam().answer);
    expect_run(result, 1, fmt::format("{}\n{}{}", several_runners, own_settings_only, listed()),
               failure("That isn't a number from the list."));
    EXPECT_FALSE(std::filesystem::exists(pc.settings_file()));
}

// "2" and white space would be a good answer, but one of more than 32,767
// characters is none, however it goes on.
const std::string overlong_answer = std::string(1, '2').append(40'000, ' ');

// Overflow is 2^64 + 1, which would wrap to 1 in 64-bit arithmetic and pass as the first runner.
// The last two cases have 40,001 characters before the line or the input ends, well over 32,767,
// and must be refused with and without a line feed.
INSTANTIATE_TEST_SUITE_P(Answers, ConsoleWrongAnswer,
                         ::testing::Values(PickCase{"PastTheList", "3\n"}, PickCase{"Negative", "-1\n"},
                                           PickCase{"InLetters", "two\n"}, PickCase{"EmptyLine", "\n"},
                                           PickCase{"EndOfInput", ""}, PickCase{"Overflow", "18446744073709551617\n"},
                                           PickCase{"SpaceInside", "1 2\n"},
                                           PickCase{"LongerThanAnyAnswer", overlong_answer + "\n"},
                                           PickCase{"LongerWithoutALineFeed", overlong_answer}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Answering 0 leads to the question for a path. Unlike --runner, that question does not resolve a
// relative path against the current folder, and the game question is never reached.
TEST_F(ConsoleSetup, ZeroThenARelativePath) {
    const auto result = setup("0\nlarp.exe\n");
    expect_run(result, 1, fmt::format("{}\n{}{}{}", several_runners, own_settings_only, listed(), runner_question),
               failure("An absolute file path is required."));
}

TEST_F(ConsoleSetup, WrongGameAnswerEndsTheRun) {
    // No game is added beside this runner, which is why the setup has to go on to the game
    // question.
    const path no_game = pc.add_runner(L"NoGame\\larp.exe", larp_city);
    // Each line answers one question: 0 for a path of one's own, then the runner, then the game.
    // The last answer is an absolute path to an existing program, so it is refused for not being
    // the game and not for being missing.
    const auto result = setup(fmt::format("0\n{}\n{}\n", shown(no_game), shown(no_game)));
    expect_run(result, 1,
               fmt::format("{}\n{}{}{}{}", several_runners, own_settings_only, listed(), runner_question, game_question),
               failure("Invalid game executable: " + shown(no_game)));
    EXPECT_FALSE(std::filesystem::exists(pc.settings_file()));
}

TEST_F(ConsoleSetup, FailedResolutionWithAnswersFromAFileEndsTheRun) {
    // Not a console: no question is asked, whatever the input holds.
    expect_run(setup("2\n", {L"--install-only"}), 1, "", failure(several_runners));
    // Here too the prompt must stay out of standard output. The list of runners becomes the text
    // of the error instead, as with --install-only.
    expect_run(setup("0\n", {L"--open-mods"}), 1, "", failure(several_runners));
}

}  // namespace
}  // namespace zelk
