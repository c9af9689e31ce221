/*
 * Feeds small in-memory JSON documents to the readers of the two launchers' configs and compares
 * the ids and paths that come back. Most inputs mix one usable value with ones that must count as
 * absent, so a reader that grows too lenient shows up as an extra result. No case needs a file on
 * disk.
 */
#include "runners/americas_config.h"

#include "runners/vodka_config.h"
#include "zelk/text/path_text.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

using nlohmann::json;

// Expected paths take the same UTF-8 conversion that americas_game_exe uses, so both sides compare
// alike.
std::filesystem::path windows(const char* text) { return text::path_from_utf8(text); }

TEST(AmericasConfig, ChosenIdsMustBeValidRunnerIds) {
    // "../x" fails on its first character, while "larp_city-2" uses both punctuation marks an id
    // may hold.
    const json config = {{"SelectedRunnerId", "../x"}, {"OneClickRunnerId", "larp_city-2"}};
    EXPECT_EQ(americas_chosen_id(config, "SelectedRunnerId"), std::nullopt);
    EXPECT_EQ(americas_chosen_id(config, "OneClickRunnerId"), "larp_city-2");
    EXPECT_EQ(americas_chosen_id(json{{"SelectedRunnerId", 7}}, "SelectedRunnerId"), std::nullopt);
    // One character over the limit of 64.
    EXPECT_EQ(americas_chosen_id(json{{"SelectedRunnerId", std::string(65, 'a')}}, "SelectedRunnerId"), std::nullopt);
    EXPECT_EQ(americas_chosen_id(json::array({"larp"}), "SelectedRunnerId"), std::nullopt);
}

TEST(AmericasConfig, TriedIdsAreTheBuiltInOnesAndValidInstalledVersionsInByteOrder) {
    // The 65 letters are too long and "a b" has a space, so both go; "larp" merges with the
    // built-in id; "Zed" stays although its value is a number, and sorts first because capitals
    // precede small letters in byte order.
    const json config = {{"InstalledVersions",
                          {{"mybuild", "1.0"}, {"larp", "2.0"}, {std::string(65, 'z'), "x"}, {"a b", "y"}, {"Zed", 3}}}};
    EXPECT_EQ(americas_tried_ids(config),
              (std::vector<std::string>{"Zed", "custom", "custom2", "custom3", "larp", "larpcity", "mybuild"}));
    EXPECT_EQ(americas_tried_ids(json()).size(), 5u);
}

TEST(AmericasConfig, NamedPathsAreAbsoluteStringsDownToSixLevelsEachOnce) {
    // A member of the document is one level deep; each array adds one.
    json deep = "C:\\deep7";
    // Six arrays under member "c" put this string at level 7, one too deep; the five around the
    // next one leave it at level 6, the last level read.
    for (int level = 1; level < 7; ++level) deep = json::array({deep});
    json six = "C:\\deep6";
    for (int level = 1; level < 6; ++level) six = json::array({six});
    const json config = {{"a", "C:\\Tools"},
                         {"b", {{"nested", "c:/tools"}, {"relative", "relative\\dir"}, {"number", 3}}},
                         {"c", deep},
                         {"d", six},
                         {"e", "\\\\server\\share\\R"}};
    // "c:/tools" is missing because it has the same key as "C:\Tools", which is met first under
    // "a".
    EXPECT_EQ(paths_named_in_config(config),
              (std::vector<std::filesystem::path>{windows("C:\\Tools"), windows("C:\\deep6"),
                                                  windows("\\\\server\\share\\R")}));
}

struct GameExeCase {
    const char* name;
    json config;
    const char* game;  // nullptr: none
};

class AmericasGameExe : public ::testing::TestWithParam<GameExeCase> {};

TEST_P(AmericasGameExe, IsAbsoluteOrABareNameInTheGameFolder) {
    const auto game = americas_game_exe(GetParam().config);
    // The message dereferences game only when the expectation fails, which is when game holds a
    // path.
    if (GetParam().game == nullptr) EXPECT_EQ(game, std::nullopt) << text::utf8_of_path(*game);
    else EXPECT_EQ(game, windows(GetParam().game));
}

// "C:game.exe" depends on the current folder of drive C, so it is neither absolute nor a bare
// name. ".." has no separator and needs its own refusal, or the result would be a folder.
INSTANTIATE_TEST_SUITE_P(
    Configs, AmericasGameExe,
    ::testing::Values(GameExeCase{"Absolute", {{"GameExe", "D:\\G\\game.exe"}}, "D:\\G\\game.exe"},
                      GameExeCase{"BareInFolder", {{"GameExe", "game.exe"}, {"GameFolder", "D:\\G"}}, "D:\\G\\game.exe"},
                      GameExeCase{"BareWithoutFolder", {{"GameExe", "game.exe"}}, nullptr},
                      GameExeCase{"RelativeFolder", {{"GameExe", "game.exe"}, {"GameFolder", "G"}}, nullptr},
                      GameExeCase{"NotBare", {{"GameExe", "bin\\game.exe"}, {"GameFolder", "D:\\G"}}, nullptr},
                      GameExeCase{"DriveRelative", {{"GameExe", "C:game.exe"}, {"GameFolder", "D:\\G"}}, nullptr},
                      GameExeCase{"UpOneFolder", {{"GameExe", ".."}, {"GameFolder", "D:\\G"}}, nullptr},
                      GameExeCase{"Empty", {{"GameExe", ""}, {"GameFolder", "D:\\G"}}, nullptr},
                      GameExeCase{"NotAString", {{"GameExe", 1}, {"GameFolder", "D:\\G"}}, nullptr}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The relative modsDir is dropped without affecting its neighbours, and a share path counts as
// absolute. The last two checks put larpExe outside "paths" and make "paths" a string; both must
// give nothing.
TEST(VodkaConfig, TakesTheThreeAbsolutePathsUnderPaths) {
    const VodkaConfigPaths named = vodka_config_paths(
        json{{"paths", {{"larpExe", "C:\\V\\vodka.exe"}, {"modsDir", "mods"}, {"gameDir", "\\\\pc\\games\\G"}}}});
    EXPECT_EQ(named.larp_exe, windows("C:\\V\\vodka.exe"));
    EXPECT_EQ(named.mods_dir, std::nullopt);
    EXPECT_EQ(named.game_dir, windows("\\\\pc\\games\\G"));
    EXPECT_EQ(vodka_config_paths(json{{"larpExe", "C:\\V\\vodka.exe"}}).larp_exe, std::nullopt);
    EXPECT_EQ(vodka_config_paths(json{{"paths", "C:\\V"}}).larp_exe, std::nullopt);
}

}  // namespace
}  // namespace zelk
