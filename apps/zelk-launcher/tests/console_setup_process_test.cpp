// The real launcher on a fake PC: --setup runs whose answers lead on to the
// install, which refuses to start while a runner runs. Their program holds
// the runner-process lock.
#include "console_flow_expectations.h"

namespace zelk {
namespace {

using namespace console_testing;

class ConsolePick : public ConsoleSetup, public ::testing::WithParamInterface<PickCase> {};

// The second runner's report follows the question, and the exit code shows that the run got as far
// as the install's lock. In the saved text "larp" alone has a value: the game found beside the
// runner is reported but stays null.
TEST_P(ConsolePick, TakesTheSecondAndSavesAllEightKeys) {
    const auto result = setup(GetParam().answer);
    expect_run(result, stopped_at_install,
               fmt::format("{}\n{}{}{}", several_runners, own_settings_only, listed(), report_of(second)), "");
    EXPECT_EQ(read_file(pc.settings_file()), settings_text(second));
}

// A plus sign, blanks around the number, a carriage return and a leading zero are all accepted.
// "02" has no line feed, so the end of the input closes the answer too.
INSTANTIATE_TEST_SUITE_P(Answers, ConsolePick,
                         ::testing::Values(PickCase{"Plain", "2\n"}, PickCase{"SignAndSpaces", "  +2 \r\n"},
                                           PickCase{"LeadingZero", "02"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The quotes around a pasted path are taken off: the report and the settings file both show it
// without them.
TEST_F(ConsoleSetup, ZeroThenAQuotedPath) {
    const path pasted = pc.add_runner(L"Elsewhere\\larp.exe", larp_city);
    pc.add_game(L"Elsewhere");
    const auto result = setup(fmt::format("0\n\"{}\"\n", shown(pasted)));
    expect_run(result, stopped_at_install,
               fmt::format("{}\n{}{}{}{}", several_runners, own_settings_only, listed(), runner_question,
                           report_of(pasted)),
               "");
    EXPECT_EQ(read_file(pc.settings_file()), settings_text(pasted));
}

// A game that had to be asked for is saved under "game", unlike one found beside its runner. The
// blanks outside the quotes are dropped as well.
TEST_F(ConsoleSetup, AsksForTheGameWhenOnlyThatIsMissing) {
    const path no_game = pc.add_runner(L"NoGame\\larp.exe", larp_city);
    const path game = pc.add_game(L"Steam\\Game");
    const auto result = setup(fmt::format("0\n{}\n  \"{}\"  \n", shown(no_game), shown(game)));
    expect_run(result, stopped_at_install,
               fmt::format("{}\n{}{}{}{}{}", several_runners, own_settings_only, listed(), runner_question,
                           game_question, larp_city_report(pc, no_game, game, pc.path_of(L"NoGame\\mods"))),
               "");
    EXPECT_EQ(read_file(pc.settings_file()), settings_text(no_game, game));
}

// The saved mods folder and the one on the command line differ on purpose. The report shows M,
// while the file keeps LoadedMods and gains the chosen runner, so saving an answer must keep the
// values already there.
TEST_F(ConsoleSetup, ModsDirServesTheRunButIsNotSaved) {
    const path loaded_mods = pc.path_of(L"LoadedMods");
    pc.add_file(pc.settings_file(), settings_text(std::nullopt, std::nullopt, loaded_mods));
    const path given_mods = pc.path_of(L"M");
    const auto result = setup("1\n", {L"--setup", L"--mods-dir", given_mods.native()});
    EXPECT_EQ(result.exit_code, stopped_at_install) << result.standard_error;
    // The line feeds on both sides make this match a whole line, not part of a longer path.
    EXPECT_NE(result.standard_output.find("\nMods: " + shown(given_mods) + "\n"), std::string::npos)
        << result.standard_output;
    EXPECT_EQ(read_file(pc.settings_file()), settings_text(first, std::nullopt, loaded_mods));
}

// The profile is read in place of the settings file but is not written: it keeps its bytes, and
// the answer goes to the settings file.
TEST_F(ConsoleSetup, WithAProfileTheAnswerGoesToTheSettingsFile) {
    const path profile = pc.add_file(L"p.json", "{\"cache\": null}");
    const auto result = setup("2\n", {L"--setup", L"--profile", profile.native()});
    EXPECT_EQ(result.exit_code, stopped_at_install) << result.standard_error;
    EXPECT_EQ(read_file(profile), "{\"cache\": null}");
    EXPECT_EQ(read_file(pc.settings_file()), settings_text(second));

    // Without --setup a given profile never leads to questions.
    expect_run(setup("2\n", {L"--profile", profile.native()}), 1, "", failure(several_runners));
}

// Uses no fixture, as ConsoleSetup would add two runners; the test build has to be chosen by hand
// so that the run stops at the install. With nothing to list, the path question comes first, and
// --install-only beside --setup does not suppress it.
TEST(ConsoleSetupWithoutRunners, AsksForTheProgramAtOnce) {
    FakePc empty;
    empty.use_launcher_build(testing::test_launcher_folder());
    const path pasted = empty.add_runner(L"R\\larp.exe", larp_city);
    empty.add_game(L"R");
    const auto result = empty.run_launcher(
        LauncherRun{.arguments = {L"--setup", L"--install-only"},
                    .environment = stop_at_install,
                    .standard_input = shown(pasted) + "\n"});
    expect_run(result, stopped_at_install,
               fmt::format("No runner found. Run launcher.bat --setup and pick your runner's program (larp.exe, "
                           "vodka.exe, victory.exe...).\n{}{}{}",
                           own_settings_only, runner_question,
                           larp_city_report(empty, pasted, pasted.parent_path() / L"game_scarlett_master.exe",
                                            pasted.parent_path() / L"mods")),
               "");
}

}  // namespace
}  // namespace zelk
