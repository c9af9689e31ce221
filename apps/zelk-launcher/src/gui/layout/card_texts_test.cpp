/*
 * Checks the exact wording of the card's texts, punctuation and dots included, by calling the four
 * functions with fixed inputs. Time is passed as a plain number, so no clock or window is needed.
 */
#include "gui/layout/card_texts.h"

#include <gtest/gtest.h>

namespace zelk::gui {
namespace {

// t = 0, 0.34 and 0.67 s: one, two and three dots.
TEST(RunnerListPlaceholder, LooksForRunnersWithDotsThenTellsHowToAddOne) {
    EXPECT_EQ(runner_list_placeholder(true, 0.0f), "Looking for runners on this PC.");
    EXPECT_EQ(runner_list_placeholder(true, 0.34f), "Looking for runners on this PC..");
    EXPECT_EQ(runner_list_placeholder(true, 0.67f), "Looking for runners on this PC...");
    // Same t as the three-dot line above, yet no dots: without a scan the time has no effect.
    EXPECT_EQ(runner_list_placeholder(false, 0.67f),
              "No runner found yet. Press \"+ Add runner\" and pick your runner's program.");
}

struct BusyCase {
    const char* name;
    InstallMode action;
    const char* line;  // at t = 0.67 s, three dots
};

class BusyLine : public ::testing::TestWithParam<BusyCase> {};

TEST_P(BusyLine, SaysWhatTheActionDoes) {
    EXPECT_EQ(busy_line(GetParam().action, 0.67f), GetParam().line);
}

// The lambda turns name into the test's suffix, so each must be unique and hold nothing but
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Actions, BusyLine,
    ::testing::Values(BusyCase{"Play", InstallMode::Play, "Getting Zelk ready and starting the game..."},
                      BusyCase{"InstallOnly", InstallMode::InstallOnly, "Installing Zelk..."},
                      BusyCase{"OpenModsFolder", InstallMode::OpenModsFolder, "Opening the mods folder..."}),
    [](const auto& named) { return std::string(named.param.name); });

TEST(OlderCopiesNote, ShowsOnlyWhenACopyIsIgnored) {
    EXPECT_EQ(older_copies_note(0), std::nullopt);
    // One copy and two must give the same sentence, as it names no count.
    EXPECT_EQ(older_copies_note(1), "An older Zelk copy in a later folder is ignored by this runner.");
    EXPECT_EQ(older_copies_note(2), "An older Zelk copy in a later folder is ignored by this runner.");
}

TEST(CardCornerText, NamesTheInstalledBuildBesideTheVersion) {
    EXPECT_EQ(card_corner_text("Zelk Launcher 1.0.0", std::nullopt), "Zelk Launcher 1.0.0");
    // 4294967295 is the largest 32-bit unsigned value: it must print in full, neither negative nor
    // with digit grouping.
    EXPECT_EQ(card_corner_text("Zelk Launcher 1.0.0", 4294967295u),
              "Zelk Launcher 1.0.0   \u00b7   Zelk build 4294967295");
}

}  // namespace
}  // namespace zelk::gui
