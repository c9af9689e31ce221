// Fitting texts to a width, with a font whose every character is 6 wide.
#include "gui/layout/text_fitting.h"

#include "zelk/text/utf.h"

#include <gtest/gtest.h>

namespace zelk::gui {
namespace {

float six_per_character(std::string_view text) { return 6.0f * static_cast<float>(text::code_points_of(text).size()); }

struct FitCase {
    const char* name;
    std::string text;
    float width;
    FittedText expected;
};

class FitTextEnd : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTextEnd, EndsWhatDoesNotFitInAnEllipsis) {
    EXPECT_EQ(fit_text_end(GetParam().text, GetParam().width, six_per_character), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FitTextEnd,
    ::testing::Values(
        FitCase{"FitsExactly", "LarpCity / larp", 90, {"LarpCity / larp", false}},
        // 47 characters fit with the "…": the cut lands in "Gimzzy" and goes
        // back to the end of "Larp", without its comma.
        FitCase{"BackToAWordsEnd",
                "a larp build without a mod loader (CNF Larp, Gimzzy)",
                288,
                {"a larp build without a mod loader (CNF Larp\u2026", true}},
        // Back to "from", the cut "from America" would lose more than half
        // of itself: a long word is cut inside, with the "…".
        FitCase{"InsideALongWord", "from AmericasLauncher (larp-one)", 78, {"from America\u2026", true}},
        FitCase{"APathIsOneWord", "C:\\Games\\Runners\\LarpCity\\larp.exe", 120,
                {"C:\\Games\\Runners\\La\u2026", true}},
        FitCase{"NoSpaceBeforeTheEllipsis", "Zelk host verified: C:\\Zelk", 126, {"Zelk host verified\u2026", true}},
        FitCase{"CharactersNotBytes", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 30, {"\u00e9\u00e9\u00e9\u00e9\u2026", true}},
        FitCase{"RoomForTheEllipsisAlone", "larp.exe", 8, {"\u2026", true}},
        FitCase{"NoRoomAtAll", "larp.exe", 0, {"\u2026", true}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct SecondLineCase {
    const char* name;
    std::string path;
    float width;
    FittedText expected;
};

class RunnerSecondLine : public ::testing::TestWithParam<SecondLineCase> {};

TEST_P(RunnerSecondLine, ShortensThePathBeforeCuttingTheFoundByLabel) {
    EXPECT_EQ(fit_runner_second_line(GetParam().path, "AmericasLauncher (larp-one)", GetParam().width,
                                     six_per_character),
              GetParam().expected);
}

// The separator and the label take 7 + 27 = 34 characters.
const std::string sixty_characters = "C:\\Games\\" + std::string(42, 'x') + "\\larp.exe";

INSTANTIATE_TEST_SUITE_P(
    Paths, RunnerSecondLine,
    ::testing::Values(
        SecondLineCase{"Whole", "C:\\G\\larp.exe", 600,
                       {"C:\\G\\larp.exe   \u00b7   AmericasLauncher (larp-one)", false}},
        // 58 characters by the rule, which the tooltip makes whole again.
        SecondLineCase{"FiftyEightCharactersWhenRoomy", sixty_characters, 600,
                       {"\u2026" + sixty_characters.substr(3) + "   \u00b7   AmericasLauncher (larp-one)", true}},
        // 40 characters of room for the path.
        SecondLineCase{"ShortenedToTheWidth", sixty_characters, 444,
                       {"\u2026" + sixty_characters.substr(21) + "   \u00b7   AmericasLauncher (larp-one)", true}},
        // 12 characters of path and the line still 46 wide: cut at its end.
        SecondLineCase{"CutOnlyBelowTwelveCharactersOfPath", sixty_characters, 240,
                       {"\u2026xx\\larp.exe   \u00b7   AmericasLauncher\u2026", true}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(WrapMessage, WrapsAt84CharactersAndAgainAtTheWidth) {
    // 89 characters: "changed." goes to a line of its own at 84; at 300
    // (50 characters) the first line wraps again.
    const std::string refusal =
        "Close the game and its runner before installing or launching Zelk. No files were changed.";
    const std::vector<FittedText> roomy = {
        {"Close the game and its runner before installing or launching Zelk. No files were", false},
        {"changed.", false}};
    EXPECT_EQ(wrap_message(refusal, 600, six_per_character), roomy);
    const std::vector<FittedText> narrow = {{"Close the game and its runner before installing or", false},
                                            {"launching Zelk. No files were", false},
                                            {"changed.", false}};
    EXPECT_EQ(wrap_message(refusal, 300, six_per_character), narrow);
}

TEST(WrapMessage, PutsWhatFollowsALineFeedBelowAndCutsOnlyAWordWiderThanTheBox) {
    const std::vector<FittedText> lines = {
        {"Close the game.", false}, {"Running now:", false}, {"C:\\Other\\Larp.e\u2026", true}, {"(process id 7).", false}};
    EXPECT_EQ(wrap_message("Close the game.\nRunning now: C:\\Other\\Larp.exe (process id 7).", 96, six_per_character),
              lines);
}

}  // namespace
}  // namespace zelk::gui
