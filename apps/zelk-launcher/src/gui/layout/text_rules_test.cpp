#include "gui/layout/text_rules.h"

#include <gtest/gtest.h>

namespace zelk::gui {
namespace {

struct ShortenCase {
    std::string text;
    std::size_t limit;
    std::string expected;
};

class ShortenLeft : public ::testing::TestWithParam<ShortenCase> {};

TEST_P(ShortenLeft, KeepsTheEndOfLongTexts) {
    EXPECT_EQ(shorten_left(GetParam().text, GetParam().limit), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ShortenLeft,
    ::testing::Values(ShortenCase{"abcdef", 4, "\u2026def"}, ShortenCase{"abcd", 4, "abcd"},
                      ShortenCase{"abc", 4, "abc"}, ShortenCase{"", 4, ""},
                      // Characters, not bytes: five two-byte letters fit in five.
                      ShortenCase{"\u00e9\u00e9\u00e9\u00e9\u00e9", 5, "\u00e9\u00e9\u00e9\u00e9\u00e9"},
                      ShortenCase{"C:\\J\u00f6rg\\Spiele\\larp.exe", 10, "\u2026\\larp.exe"}));

TEST(HairSpaced, PutsAHairSpaceBetweenEveryTwoCharacters) {
    EXPECT_EQ(hair_spaced("PLAY"), "P\u200aL\u200aA\u200aY");
    EXPECT_EQ(hair_spaced("A \u00b7"), "A\u200a \u200a\u00b7");
    EXPECT_EQ(hair_spaced("Z"), "Z");
    EXPECT_EQ(hair_spaced(""), "");
}

std::string repeated(std::string_view piece, int count, std::string_view separator = "") {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += separator;
        text += piece;
    }
    return text;
}

TEST(WrapWords, NeverCutsASingleLongWord) {
    const std::string word(200, 'x');
    EXPECT_EQ(wrap_words(word), std::vector<std::string>{word});
}

TEST(WrapWords, BreaksShortWordsAt84Characters) {
    // 30 words of six letters: 12 words make 83 characters, a 13th would make 90.
    const auto lines = wrap_words(repeated("abcdef", 30, " "));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], repeated("abcdef", 12, " "));
    EXPECT_EQ(lines[1], repeated("abcdef", 12, " "));
    EXPECT_EQ(lines[2], repeated("abcdef", 6, " "));
}

TEST(WrapWords, ALineOfExactly84CharactersStaysWhole) {
    const std::string line = std::string(40, 'a') + " " + std::string(43, 'b');
    ASSERT_EQ(line.size(), 84u);
    EXPECT_EQ(wrap_words(line), std::vector<std::string>{line});
    EXPECT_EQ(wrap_words(line + "c").size(), 2u);
}

TEST(WrapWords, SplitsOnAnyUnicodeWhiteSpaceAndJoinsWithOneSpace) {
    EXPECT_EQ(wrap_words("Could\tnot\u3000start  the\nrunner."), std::vector<std::string>{"Could not start the runner."});
    EXPECT_EQ(wrap_words(""), std::vector<std::string>{""});
    EXPECT_EQ(wrap_words("   "), std::vector<std::string>{""});
}

TEST(CutActivityLine, CutsOnlyPast82Characters) {
    const std::string exactly(82, 'a');
    EXPECT_EQ(cut_activity_line(exactly), exactly);
    EXPECT_EQ(cut_activity_line(exactly + "b"), std::string(81, 'a') + "\u2026");
    // 82 two-byte characters are 164 bytes and still whole.
    const std::string wide = repeated("\u00e9", 82);
    EXPECT_EQ(cut_activity_line(wide), wide);
    EXPECT_EQ(cut_activity_line(wide + "x"), repeated("\u00e9", 81) + "\u2026");
}

struct SplitCase {
    std::string text;
    std::vector<std::string> lines;
};

class SplitProgressLines : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitProgressLines, GivesTheActivityLines) {
    EXPECT_EQ(split_progress_lines(GetParam().text), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SplitProgressLines,
    ::testing::Values(SplitCase{"Installed zelk.dll.\r\nStarting the game.\n", {"Installed zelk.dll.", "Starting the game."}},
                      SplitCase{"", {}}, SplitCase{"one", {"one"}}, SplitCase{"one\n", {"one"}},
                      SplitCase{"a\n\nb", {"a", "", "b"}}, SplitCase{"\n", {""}},
                      // A carriage return that ends no line is the line's own.
                      SplitCase{"a\rb\n", {"a\rb"}}));

TEST(AnimatedDots, CountOneTwoThreeThreeTimesASecond) {
    EXPECT_EQ(animated_dot_count(0.0f), 1);
    EXPECT_EQ(animated_dot_count(0.34f), 2);
    EXPECT_EQ(animated_dot_count(0.67f), 3);
    EXPECT_EQ(animated_dot_count(1.0f), 1);
    EXPECT_EQ(animated_dot_count(100.4f), 2);
    EXPECT_EQ(with_animated_dots("Installing Zelk", 0.7f), "Installing Zelk...");
}

}  // namespace
}  // namespace zelk::gui
