/*
 * Pins down the runner list's rules as tables: the tag and note of each kind, which big buttons
 * may be pressed, and which row is chosen after a scan. Each table has a case struct, a fixture
 * taking it as parameter and one test body that compares the function's result with the expected
 * value. The inputs are plain values, so no runner has to be installed. A new RunnerKind needs a
 * row in both the tag table and the button table, since nothing here goes through the enum by
 * itself.
 */
#include "gui/layout/runner_rows.h"

#include "gui/layout/colour.h"

#include <gtest/gtest.h>

namespace zelk::gui {
namespace {

// A case without a kind stands for a program that was not recognised; it still has a tag.
struct TagCase {
    std::optional<RunnerKind> kind;
    RunnerTag tag;
    bool has_note;
};

class RunnerTags : public ::testing::TestWithParam<TagCase> {};

TEST_P(RunnerTags, MatchTheKind) {
    // RunnerTag's defaulted comparison covers both text and colour, so a right word in the wrong
    // colour fails.
    EXPECT_EQ(runner_tag(GetParam().kind), GetParam().tag);
    // runner_note takes a plain RunnerKind, so it can't be asked about an unknown program;
    // has_note is not read for that case.
    if (GetParam().kind) {
        EXPECT_EQ(runner_note(*GetParam().kind).has_value(), GetParam().has_note);
    }
}

// The tags' colours.
constexpr Rgba ok_green{93, 255, 156, 255}, amber{255, 194, 77, 255}, error_red{255, 85, 102, 255},
    muted{185, 168, 214, 255};

// The pattern to keep: green tags have no note, amber and red ones have one that explains the
// limit, and the unknown tag has none.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RunnerTags,
    ::testing::Values(TagCase{RunnerKind::LarpCity, {"READY", ok_green}, false},
                      TagCase{RunnerKind::LarpWithModApi, {"PLAY FROM HERE", amber}, true},
                      TagCase{RunnerKind::NoModLoader, {"CAN'T LOAD MODS", error_red}, true},
                      TagCase{RunnerKind::Vodka, {"READY", ok_green}, false},
                      TagCase{RunnerKind::MiniXS, {"READY", ok_green}, false},
                      TagCase{RunnerKind::Darner, {"READY", ok_green}, false},
                      TagCase{RunnerKind::Jaxe, {"INSTALL ONLY", amber}, true},
                      TagCase{RunnerKind::ReVIctory, {"PLAY FROM HERE", amber}, true},
                      TagCase{RunnerKind::Victory, {"READY", ok_green}, false},
                      TagCase{std::nullopt, {"UNKNOWN", muted}, false}));

TEST(RunnerNotes, TellJaxeUsersToStartItAsUsual) {
    // An empty optional never equals a string, so this also proves that the note is there.
    EXPECT_EQ(runner_note(RunnerKind::Jaxe), "Zelk is installed; start Jaxe the way you always do.");
}

struct EnablingCase {
    const char* name;
    bool idle;
    bool ready;
    std::optional<RunnerKind> kind;
    // Filled in the order play, install_only, mods_folder: {false, true, true} holds back PLAY
    // alone.
    ButtonsEnabled expected;
};

class ButtonEnabling : public ::testing::TestWithParam<EnablingCase> {};

TEST_P(ButtonEnabling, FollowsReadinessIdlenessAndKind) {
    EXPECT_EQ(buttons_enabled(GetParam().idle, GetParam().ready, GetParam().kind), GetParam().expected);
}

// Busy and NotReady use LarpCity, which gets all three buttons when idle and ready, so the one
// changed flag is what turns them off. NoRowChosen shows that PLAY needs a known kind, while the
// other two need only idleness and readiness.
INSTANTIATE_TEST_SUITE_P(
    States, ButtonEnabling,
    ::testing::Values(
        // One row for each kind: PLAY is held back for kinds 2 and 6 only.
        EnablingCase{"ReadyLarpCity", true, true, RunnerKind::LarpCity, {true, true, true}},
        EnablingCase{"ReadyLarpWithModApi", true, true, RunnerKind::LarpWithModApi, {true, true, true}},
        EnablingCase{"NoModLoader", true, true, RunnerKind::NoModLoader, {false, true, true}},
        EnablingCase{"ReadyVodka", true, true, RunnerKind::Vodka, {true, true, true}},
        EnablingCase{"ReadyMiniXS", true, true, RunnerKind::MiniXS, {true, true, true}},
        EnablingCase{"ReadyDarner", true, true, RunnerKind::Darner, {true, true, true}},
        EnablingCase{"Jaxe", true, true, RunnerKind::Jaxe, {false, true, true}},
        EnablingCase{"ReadyReVIctory", true, true, RunnerKind::ReVIctory, {true, true, true}},
        EnablingCase{"ReadyVictory", true, true, RunnerKind::Victory, {true, true, true}},
        // Ready through the remembered runner alone, with no row chosen; a
        // chosen row whose program is unknown has no kind either.
        EnablingCase{"NoRowChosen", true, true, std::nullopt, {false, true, true}},
        EnablingCase{"Busy", false, true, RunnerKind::LarpCity, {false, false, false}},
        EnablingCase{"NotReady", true, false, RunnerKind::LarpCity, {false, false, false}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Forward slashes separate components on Windows as well as on POSIX systems, so these paths split
// the same way on both.
const std::filesystem::path larp = "/games/LarpCity/larp.exe";
const std::filesystem::path gimzzy = "/games/Gimzzy/larp.exe";
const std::filesystem::path vodka = "/games/Vodka/vodka.exe";
const std::filesystem::path odd = "/games/odd/runner.exe";

struct ReselectCase {
    const char* name;
    std::vector<RowFacts> rows;
    std::optional<std::filesystem::path> remembered;
    // Index into rows, counted from 0; nothing when no row may be chosen.
    std::optional<std::size_t> chosen;
};

class Reselection : public ::testing::TestWithParam<ReselectCase> {};

TEST_P(Reselection, ChoosesTheRememberedOrFirstUsableRow) {
    EXPECT_EQ(row_to_choose(GetParam().rows, GetParam().remembered), GetParam().chosen);
}

// In Remembered the fallback rule would give row 0, so the expected 1 can come only from the
// match; ComponentWise works the same way with a doubled separator. NotListed finds no match,
// passes over the unknown program at 0 and the one without a loader at 1, and lands on 2.
// NothingUsable has just those two sorts of row and so chooses none, and Empty shows that a
// remembered program is not enough when no row holds it.
INSTANTIATE_TEST_SUITE_P(
    Lists, Reselection,
    ::testing::Values(
        ReselectCase{"Remembered", {{larp, RunnerKind::LarpCity}, {vodka, RunnerKind::Vodka}}, vodka, 1},
        // The remembered program wins even when it cannot load mods or is unknown.
        ReselectCase{"RememberedNoLoader", {{larp, RunnerKind::LarpCity}, {gimzzy, RunnerKind::NoModLoader}}, gimzzy, 1},
        ReselectCase{"RememberedUnknown", {{larp, RunnerKind::LarpCity}, {odd, std::nullopt}}, odd, 1},
        // Letter case counts: no match, so the first usable row.
        ReselectCase{"CaseCounts", {{gimzzy, RunnerKind::NoModLoader}, {vodka, RunnerKind::Vodka}}, "/games/vodka/vodka.exe", 1},
        ReselectCase{"NotListed", {{odd, std::nullopt}, {gimzzy, RunnerKind::NoModLoader}, {larp, RunnerKind::LarpCity}},
                     "/elsewhere/larp.exe", 2},
        ReselectCase{"NothingUsable", {{odd, std::nullopt}, {gimzzy, RunnerKind::NoModLoader}}, std::nullopt, std::nullopt},
        ReselectCase{"Empty", {}, larp, std::nullopt},
        // Paths are compared as paths: a doubled separator is the same program.
        ReselectCase{"ComponentWise", {{larp, RunnerKind::LarpCity}, {vodka, RunnerKind::Vodka}}, "/games/Vodka//vodka.exe", 1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace zelk::gui
