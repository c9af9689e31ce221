#include "runners/discover_runners.h"

#include "zelk/platform/windows_text.h"
#include "zelk/testing/fake_pc.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cwctype>

namespace zelk {
namespace {

using nlohmann::json;
using std::filesystem::path;
using testing::FakePc;
using testing::json_path;
using testing::shown;

const std::string several_larp_runners = "Several LARP runners found; run launcher.bat --setup to choose one.";

// One text per candidate, so a failure shows the whole list.
std::vector<std::string> described(const std::vector<RunnerCandidate>& list) {
    std::vector<std::string> lines;
    for (const RunnerCandidate& candidate : list)
        lines.push_back(fmt::format("{} | {} | mods {} | game {}", shown(candidate.exe), candidate.found_by,
                                    candidate.mods_hint ? shown(*candidate.mods_hint) : "-",
                                    candidate.game_hint ? shown(*candidate.game_hint) : "-"));
    return lines;
}

std::string line(const path& exe, std::string_view found_by, const std::optional<path>& mods = std::nullopt,
                 const std::optional<path>& game = std::nullopt) {
    return fmt::format("{} | {} | mods {} | game {}", shown(exe), found_by, mods ? shown(*mods) : "-",
                       game ? shown(*game) : "-");
}

class Discovery : public ::testing::Test {
protected:
    std::vector<RunnerCandidate> discover() {
        return discover_runners(read_americas_files(pc.americas_folder()), pc.launcher_folder());
    }
    std::expected<std::optional<AmericasSelection>, std::string> selected() {
        return americas_selected_runner(read_americas_files(pc.americas_folder()));
    }

    FakePc pc;
    testing::EnvironmentOverride environment = pc.use_in_this_process();
};

TEST_F(Discovery, WithoutALauncherFolderSearchesNoFolderOfItsOwn) {
    const path here = pc.add_folder(L"Current");
    pc.add_runner(here / L"larp.exe", {"LARP_NO_MODS"});
    pc.add_runner(here / L"Runner\\vodka.exe");
    const path earlier = std::filesystem::current_path();
    std::filesystem::current_path(here);
    const auto found = discover_runners(read_americas_files(pc.americas_folder()), path());
    std::filesystem::current_path(earlier);
    EXPECT_EQ(described(found), std::vector<std::string>{});
}

TEST_F(Discovery, SelectedRunnerPrefersTargetRelease) {
    const path release = pc.add_americas_runner("larpcity", L"target/release/larp.exe");
    pc.add_americas_runner("larpcity", L"larp.exe");
    pc.add_americas_runner("larpcity", L"bin/larp.exe");
    pc.write_americas_config({{"SelectedRunnerId", "larpcity"}});

    const auto selection = selected();
    ASSERT_TRUE(selection && *selection);
    EXPECT_EQ((*selection)->program, release);
    EXPECT_EQ(shown((*selection)->program), shown(pc.americas_folder()) + "\\sources\\larpcity\\target/release/larp.exe");
    EXPECT_EQ((*selection)->id, "larpcity");
}

struct SelectionCase {
    const char* name;
    json config;
    std::vector<std::string> installed_ids;  // each gets sources\<id>\larp.exe
    std::optional<std::string> selected_id;  // nothing: no selection
    bool several = false;
};

class AmericasSelectionRules : public Discovery, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(AmericasSelectionRules, ChoosesAsAmericasLauncherWould) {
    for (const std::string& id : GetParam().installed_ids) pc.add_americas_runner(id);
    pc.write_americas_config(GetParam().config);

    const auto selection = selected();
    if (GetParam().several) {
        ASSERT_FALSE(selection.has_value());
        EXPECT_EQ(selection.error(), several_larp_runners);
        return;
    }
    ASSERT_TRUE(selection.has_value()) << selection.error();
    if (!GetParam().selected_id) {
        EXPECT_FALSE(selection->has_value()) << shown((*selection)->program);
        return;
    }
    ASSERT_TRUE(selection->has_value());
    EXPECT_EQ((*selection)->id, *GetParam().selected_id);
    EXPECT_EQ((*selection)->program,
              pc.americas_folder() / L"sources" / path(platform::wide_from_utf8(*GetParam().selected_id)) / L"larp.exe");
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, AmericasSelectionRules,
    ::testing::Values(
        SelectionCase{"InvalidSelectedIdWithTwoBuiltIns", {{"SelectedRunnerId", "../x"}}, {"custom", "larp"},
                      std::nullopt, true},
        SelectionCase{"InvalidSelectedIdWithOneBuiltIn", {{"SelectedRunnerId", "../x"}}, {"larp"}, "larp"},
        SelectionCase{"SelectedIdWithoutProgramFallsToOneClick",
                      {{"SelectedRunnerId", "custom2"}, {"OneClickRunnerId", "custom3"}},
                      {"custom3", "larp"},
                      "custom3"},
        SelectionCase{"SelectedIdWinsOverSeveral", {{"SelectedRunnerId", "custom"}}, {"custom", "larp"}, "custom"},
        SelectionCase{"InstalledVersionsAddIds", {{"InstalledVersions", {{"mybuild", "2.0"}}}}, {"mybuild"}, "mybuild"},
        SelectionCase{"InstalledVersionsKeyOf65CharactersIgnored",
                      {{"InstalledVersions", {{std::string(65, 'a'), "1"}}}},
                      {std::string(65, 'a')},
                      std::nullopt},
        SelectionCase{"InstalledVersionsKeyOf64Characters",
                      {{"InstalledVersions", {{std::string(64, 'a'), "1"}}}},
                      {std::string(64, 'a')},
                      std::string(64, 'a')},
        SelectionCase{"InstalledVersionsAndBuiltInMakeSeveral", {{"InstalledVersions", {{"mine", "1"}}}},
                      {"mine", "larpcity"}, std::nullopt, true},
        // Both ids find sources\larpcity\larp.exe: one runner, under the id
        // that comes first in byte order.
        SelectionCase{"IdsDifferingInLetterCaseAreOneRunner", {{"InstalledVersions", {{"LarpCity", "2.1"}}}},
                      {"larpcity"}, "LarpCity"},
        SelectionCase{"SelectedIdNotAString", {{"SelectedRunnerId", 7}}, {"larp"}, "larp"},
        SelectionCase{"NothingInstalled", {{"SelectedRunnerId", "larp"}}, {}, std::nullopt},
        SelectionCase{"NoConfigAtAll", json(), {"custom"}, "custom"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(Discovery, CustomRunnersDirCountsOnlyWhenAbsolute) {
    const path custom = pc.add_runner(L"Runners\\sources\\larp\\larp.exe", {"LARP_NO_MODS"});
    const path own = pc.add_americas_runner("larp");

    pc.write_americas_config({{"CustomRunnersDir", "relative\\dir"}});
    ASSERT_TRUE(selected() && *selected());
    EXPECT_EQ((*selected())->program, own);

    pc.write_americas_config({{"CustomRunnersDir", json_path(pc.path_of(L"Runners"))}});
    ASSERT_TRUE(selected() && *selected());
    EXPECT_EQ((*selected())->program, custom);
}

TEST_F(Discovery, ListsEveryPlaceInOrderWithTheFirstLabel) {
    // Found by AmericasLauncher's choice and again beside the launcher.
    const path selected_program = pc.add_americas_runner("larpcity");
    pc.move_launcher_to(pc.americas_folder() / L"sources\\larpcity");
    // Named somewhere in config.json: a program and a folder of them.
    const path named_program = pc.add_runner(L"Games\\Named\\larp.exe");
    const path tools_vodka = pc.add_runner(L"Tools\\Other\\bin\\vodka.exe");
    // The VODKA configuration under APPDATA names a program that also lies
    // next to the launcher's folder.
    const path vodka_program = pc.add_runner(pc.americas_folder() / L"sources\\vodka.exe");
    const path vodka_mods = pc.path_of(L"VodkaMods");
    const path vodka_game = pc.add_game(L"VodkaGame");
    pc.write_vodka_config({{"larpExe", json_path(vodka_program)},
                           {"modsDir", json_path(vodka_mods)},
                           {"gameDir", json_path(vodka_game.parent_path())}});
    // Beside the launcher, in a subfolder, with its own launcher-config.json.
    const path beside = pc.add_runner(pc.launcher_folder() / L"Sub\\darner.exe");
    const path beside_mods = pc.path_of(L"DarnerMods");
    pc.write_vodka_config({{"larpExe", json_path(beside)}, {"modsDir", json_path(beside_mods)}},
                          pc.launcher_folder() / L"Sub\\launcher-config.json");
    pc.write_americas_config({{"SelectedRunnerId", "larpcity"},
                              {"Paths", json::array({json_path(named_program), json_path(pc.path_of(L"Tools\\Other"))})}});

    const std::vector<std::string> expected = {
        line(selected_program, "AmericasLauncher (larpcity)"),
        line(named_program, "AmericasLauncher"),
        line(tools_vodka, "AmericasLauncher"),
        line(vodka_program, "the VODKA launcher", vodka_mods, vodka_game),
        line(beside, "beside this launcher", beside_mods),
    };
    EXPECT_EQ(described(discover()), expected);
}

TEST_F(Discovery, LauncherFolderAndTheOneAbove) {
    const path own = pc.add_runner(pc.launcher_folder() / L"larp.exe");
    const path in_bin = pc.add_runner(pc.launcher_folder() / L"bin\\MiniXS.exe");
    const path in_release = pc.add_runner(pc.launcher_folder() / L"target/release\\victory.exe");
    const path in_subfolder = pc.add_runner(pc.launcher_folder() / L"Jaxe\\jaxe.exe");
    const path above = pc.add_runner(pc.launcher_folder().parent_path() / L"Foxhound.exe");
    const path beside_above = pc.add_runner(pc.launcher_folder().parent_path() / L"Other\\bin\\darner.exe");
    // Two levels down is not looked at.
    pc.add_runner(pc.launcher_folder() / L"Deep\\Deeper\\larp.exe");

    const std::vector<std::string> expected = {
        line(own, "beside this launcher"),          line(in_bin, "beside this launcher"),
        line(in_release, "beside this launcher"),   line(in_subfolder, "beside this launcher"),
        line(above, "next to this launcher's folder"), line(beside_above, "next to this launcher's folder"),
    };
    EXPECT_EQ(described(discover()), expected);
}

TEST_F(Discovery, ExaminesAtMost200EntriesOfAFolder) {
    for (int i = 0; i < 250; ++i) pc.add_runner(pc.launcher_folder() / fmt::format("runner{:03}", i) / "larp.exe");
    const auto list = discover();
    EXPECT_EQ(list.size(), 200u);
}

TEST_F(Discovery, SameProgramInAnotherLetterCaseIsListedOnce) {
    const path program = pc.add_runner(pc.launcher_folder() / L"larp.exe");
    std::wstring upper = program.native();
    for (auto& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    pc.write_americas_config({{"Runner", json_path(upper)}});

    const std::vector<std::string> expected = {line(upper, "AmericasLauncher")};
    EXPECT_EQ(described(discover()), expected);
}

TEST_F(Discovery, VodkaConfigNamingAListedProgramInAnotherLetterCaseGivesBothHints) {
    const path program = pc.add_runner(pc.launcher_folder() / L"V\\vodka.exe");
    const path mods = pc.path_of(L"VodkaMods");
    const path game = pc.add_game(L"VodkaGame");
    std::wstring upper = program.native();
    for (auto& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    pc.write_vodka_config({{"larpExe", json_path(upper)}, {"modsDir", json_path(mods)}, {"gameDir", json_path(game.parent_path())}},
                          program.parent_path() / L"launcher-config.json");

    const std::vector<std::string> expected = {line(program, "beside this launcher", mods, game)};
    EXPECT_EQ(described(discover()), expected);
}

TEST_F(Discovery, WalksConfigDownToDepthSix) {
    const path folder = pc.add_folder(L"Tools6");
    const path program = pc.add_runner(L"Tools6\\bin\\vodka.exe");
    const path too_deep = pc.add_runner(L"Tools7\\bin\\vodka.exe");
    json at_six = json_path(folder);
    json at_seven = json_path(too_deep.parent_path().parent_path());
    // Under the top object (depth 0) and its member (1): 6 and 7 deep.
    for (int depth = 0; depth < 5; ++depth) at_six = json{{"k", at_six}};
    for (int depth = 0; depth < 6; ++depth) at_seven = json::array({at_seven});
    pc.write_americas_config({{"a", at_six}, {"b", at_seven}});

    const std::vector<std::string> expected = {line(program, "AmericasLauncher")};
    EXPECT_EQ(described(discover()), expected);
}

TEST_F(Discovery, KeepsOnlyRunnerProgramNames) {
    const path other = pc.add_runner(L"Games\\launcher.exe", {"LARP_NO_MODS"});
    pc.write_vodka_config({{"larpExe", json_path(other)}});
    EXPECT_EQ(described(discover()), std::vector<std::string>{});
}

TEST_F(Discovery, VodkaConfigFallsBackToVodkaBesideIt) {
    pc.write_vodka_config({{"larpExe", json_path(pc.path_of(L"Missing\\larp.exe"))}, {"modsDir", json_path(pc.path_of(L"M"))}});
    EXPECT_EQ(described(discover()), std::vector<std::string>{}) << "no program: the mods hint is dropped too";

    const path beside = pc.add_runner(pc.app_data() / L"app.morvi.vodka\\vodka.exe");
    const std::vector<std::string> expected = {line(beside, "the VODKA launcher", pc.path_of(L"M"))};
    EXPECT_EQ(described(discover()), expected);
}

TEST_F(Discovery, VodkaValuesThatAreNotAbsolutePathsAreAbsent) {
    const path beside = pc.add_runner(pc.app_data() / L"app.morvi.vodka\\vodka.exe");
    pc.add_game(L"Game");
    const path named = pc.add_runner(L"Named\\larp.exe");
    pc.write_vodka_config({{"larpExe", json_path(named.native() + std::wstring(1, L'\0') + L"x")},
                           {"modsDir", "relative\\mods"},
                           {"gameDir", 12}});
    const std::vector<std::string> expected = {line(beside, "the VODKA launcher")};
    EXPECT_EQ(described(discover()), expected);
}

struct BrokenFileCase {
    const char* name;
    std::string bytes;
};

class BrokenConfiguration : public Discovery, public ::testing::WithParamInterface<BrokenFileCase> {};

// Whatever AmericasLauncher's and VODKA's files hold, discovery goes on to
// the other places.
TEST_P(BrokenConfiguration, IsSkippedSilently) {
    const path beside = pc.add_runner(pc.launcher_folder() / L"larp.exe");
    pc.add_file(pc.americas_folder() / L"config.json", GetParam().bytes);
    pc.add_file(pc.app_data() / L"app.morvi.vodka\\launcher-config.json", GetParam().bytes);
    pc.add_file(pc.launcher_folder() / L"launcher-config.json", GetParam().bytes);

    const std::vector<std::string> expected = {line(beside, "beside this launcher")};
    EXPECT_EQ(described(discover()), expected);
}

std::string huge_json() { return "[\"" + std::string(1'048'577, 'x') + "\"]"; }

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenConfiguration,
    ::testing::Values(BrokenFileCase{"OverOneMebibyte", huge_json()}, BrokenFileCase{"NotJson", "paths = C:\\x"},
                      BrokenFileCase{"Truncated", "{\"paths\": {\"larpExe\": "},
                      BrokenFileCase{"DeeplyNested", std::string(200'000, '[') + std::string(200'000, ']')},
                      BrokenFileCase{"NestedJustWithinTheParser", std::string(128, '[') + std::string(128, ']')},
                      BrokenFileCase{"BinaryBytes", std::string("\xFF\xFE\0\0\x01", 5)},
                      BrokenFileCase{"RelativePaths",
                                     R"({"paths": {"larpExe": "vodka.exe", "modsDir": "mods"}, "a": ["larp.exe", "..\\bin", "C:larp.exe"]})"},
                      BrokenFileCase{"WrongTypes", R"({"paths": ["C:\\x"], "SelectedRunnerId": {"id": 1}, "InstalledVersions": [1]})"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(Discovery, ConfigStringsHoldingNulAreNotLookedAt) {
    const path program = pc.add_runner(L"Games\\larp.exe");
    const path folder = program.parent_path();
    pc.write_americas_config(json::array({json_path(program.native() + std::wstring(1, L'\0')),
                                          json_path(folder.native() + std::wstring(1, L'\0') + L"\\x")}));
    EXPECT_EQ(described(discover()), std::vector<std::string>{});
}

TEST_F(Discovery, PlacesThatCannotBeListedAreSkipped) {
    // A launcher "folder" that is a file, a config naming a missing drive.
    const path file = pc.add_file(L"Tools\\NotAFolder", "x");
    pc.write_americas_config(json::array({"Q:\\Nowhere\\larp.exe", "Q:\\Nowhere"}));
    const path above = pc.add_runner(L"Tools\\larp.exe");
    const auto list = discover_runners(read_americas_files(pc.americas_folder()), file);
    const std::vector<std::string> expected = {line(above, "next to this launcher's folder")};
    EXPECT_EQ(described(list), expected);
}

TEST(ProgramsInFolder, TakesTheNamesInOrderInEachSubfolder) {
    FakePc pc;
    const path folder = pc.add_folder(L"R");
    std::vector<path> expected;
    for (const wchar_t* subfolder : {L"", L"bin\\", L"target/release\\"})
        for (const wchar_t* name : {L"larp.exe", L"vodka.exe", L"MiniXS.exe", L"darner.exe", L"jaxe.exe",
                                    L"victory.exe", L"Foxhound.exe"}) {
            const path program = folder / (std::wstring(subfolder) + name);
            // A folder of a runner's name is no program.
            if (program.filename() == L"jaxe.exe" && program.parent_path().filename() == L"bin") pc.add_folder(program);
            else expected.push_back(pc.add_runner(program, {}, 10));
        }
    pc.add_runner(L"R\\larp.exe.bak", {}, 10);
    pc.add_runner(L"R\\target\\larp.exe", {}, 10);

    EXPECT_EQ(programs_in_folder(folder), expected);
}

}  // namespace
}  // namespace zelk
