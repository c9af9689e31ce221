#include "runtime/mods/command_answers.h"

#include "larp/natives.h"

#include <fmt/format.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>

namespace zelk::host::mods {
namespace {

using ::testing::ElementsAre;

TEST(HelpLines, PadTheCommandTo31CharactersInTheirOrder) {
    const auto lines = help_lines();
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines.front(), "mod list                       the mods loaded, their ticks and commands");
    EXPECT_EQ(lines[3], "mod call <hash|NAME> [args]    calls a native: args i:5 u:7 f:1.5 b:1 h:0x1234 "
                        "g:<low>,<high> v:x,y,z s:text");
    EXPECT_EQ(lines[11], "mod fade in|out [ms]           fades the screen from or to black (the title's own fader; "
                         "500 ms)");
    EXPECT_EQ(lines.back(), "mod <command> [args]           a command a mod added (list shows them)");
}

TEST(AnswerLines, EchoTheControlIdOnEveryLine) {
    EXPECT_THAT(answer_lines("c-7", CommandAnswer::ok("done", {"one", "two"})),
                ElementsAre("control c-7 | one", "control c-7 | two", "control c-7 ok: done"));
    EXPECT_THAT(answer_lines("c-7", CommandAnswer::error("no such thing")), ElementsAre("control c-7 error: no such thing"));
    EXPECT_THAT(answer_lines("", CommandAnswer::lines({"only"})), ElementsAre("control  | only"));
}

struct NotRunningCase {
    const char* command;
    bool help;
};

class NotRunningAnswer : public ::testing::TestWithParam<NotRunningCase> {};

// Help is the interpreter's own; every other command, its own words or a
// mod's, only hears why nothing runs.
TEST_P(NotRunningAnswer, IsTheHelpOrWhyZelkIsNotRunning) {
    const auto lines = answer_lines("7", not_running_answer(GetParam().command, "not a PE file"));
    if (GetParam().help) {
        ASSERT_EQ(lines.size(), 13u);
        EXPECT_EQ(lines.front(), "control 7 | mod list                       the mods loaded, their ticks and commands");
        EXPECT_EQ(lines.back(), "control 7 | mod <command> [args]           a command a mod added (list shows them)");
    } else {
        EXPECT_THAT(lines, ElementsAre("control 7 error: Zelk is not running: not a PE file"));
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, NotRunningAnswer,
                         ::testing::Values(NotRunningCase{"help", true}, NotRunningCase{"HELP", true},
                                           NotRunningCase{"help me", true}, NotRunningCase{"list", false},
                                           NotRunningCase{"reload zelk", false}, NotRunningCase{"hello there", false},
                                           NotRunningCase{"helper", false}));

TEST(ListAnswer, CountsFirstThenOneLinePerMod) {
    const std::vector<ModSummary> mods = {{"zelk", 1, {"hello", "where"}, false}, {"ticker", 10, {}, true}};
    EXPECT_THAT(answer_lines("1", list_answer(mods, 345)),
                ElementsAre("control 1 ok: 2 mods; tick 345", "control 1 | zelk: 1 ticks, commands [hello, where]",
                            "control 1 | ticker: 10 ticks, commands [], holding the input"));
    EXPECT_THAT(answer_lines("1", list_answer({}, 0)), ElementsAre("control 1 ok: 0 mods; tick 0"));
}

struct NativeNameCase {
    const char* text;
    std::optional<std::uint64_t> hash;
};

class NativeNames : public ::testing::TestWithParam<NativeNameCase> {};

TEST_P(NativeNames, AreHashesOrNamesOfTheApi) {
    const auto hash = native_named(GetParam().text);
    if (GetParam().hash) {
        ASSERT_TRUE(hash.has_value()) << hash.error();
        EXPECT_EQ(*hash, *GetParam().hash);
    } else {
        ASSERT_FALSE(hash.has_value());
        EXPECT_EQ(hash.error(), fmt::format("`{}` is not a hash or a native named in larp_mod_api::natives",
                                            GetParam().text));
    }
}

INSTANTIATE_TEST_SUITE_P(Names, NativeNames,
                         ::testing::Values(NativeNameCase{"GET_GAME_TIMER", 0xFBB74AB6211C7764},
                                           NativeNameCase{"get_game_timer", 0xFBB74AB6211C7764},
                                           NativeNameCase{"0xFBB74AB6211C7764", 0xFBB74AB6211C7764},
                                           NativeNameCase{"12345", 12345}, NativeNameCase{"0x0", 0},
                                           NativeNameCase{"GET_GAME", std::nullopt},
                                           NativeNameCase{"fbb74ab6211c7764", std::nullopt}));

TEST(NativeLabels, AreTheNameOrTheHash) {
    EXPECT_EQ(native_label(0x846236CE52DD0A38), "PLAYER_ID");
    EXPECT_EQ(native_label(0xAB), "00000000000000ab");
    EXPECT_EQ(no_stub_text(0xAB), "00000000000000ab: no stub for it in this image");
    EXPECT_EQ(blocking_answer(0xFBB74AB6211C7764, 2), "GET_GAME_TIMER [fbb74ab6211c7764]; blocked now: 2");
    EXPECT_EQ(blocking_answer(0x1, 0), "unnamed [0000000000000001]; blocked now: 0");
}

// A table of all named natives but two, and one unnamed.
world::NativeTable table_without(std::uint64_t first, std::uint64_t second) {
    std::vector<world::NativeStub> stubs;
    std::uint32_t offset = 0x1000;
    for (const auto& native : larp_named_natives)
        if (native.hash != first && native.hash != second) stubs.push_back({native.hash, offset += 0x10});
    stubs.push_back({0x76AF62C8CB253149, 0x20});
    return world::NativeTable(stubs, 0x140000000);
}

TEST(NativesAnswer, NamesTheNamedNativesWithoutAStubThenCounts) {
    const auto table = table_without(0xFBB74AB6211C7764, 0x846236CE52DD0A38);
    // The API names 29 natives: 27 of them and one unnamed make the table.
    const std::string count = "28 natives have stubs in this image; 27 of the 29 named in larp_mod_api::natives are "
                              "among them";
    EXPECT_THAT(answer_lines("n", natives_answer(table)),
                ElementsAre("control n | named but without a stub here: PLAYER_ID",
                            "control n | named but without a stub here: GET_GAME_TIMER", "control n ok: " + count));
    EXPECT_THAT(answer_lines("n", natives_answer(table, "C:\\data\\natives-x.txt")),
                ElementsAre("control n | named but without a stub here: PLAYER_ID",
                            "control n | named but without a stub here: GET_GAME_TIMER", "control n | " + count,
                            "control n ok: 28 natives (hash, handler's offset in the title) -> "
                            "C:\\data\\natives-x.txt"));
}

TEST(NativesDump, ListsEveryNativeByHashWithItsOffsetAndName) {
    const std::vector<world::NativeStub> stubs = {{0xFBB74AB6211C7764, 0x1e000}, {0x5, 0x20}};
    EXPECT_EQ(natives_dump(world::NativeTable(stubs, 0x140000000)),
              "0000000000000005 0x20\n"
              "fbb74ab6211c7764 0x1e000 GET_GAME_TIMER\n");
}

TEST(CallAnswer, ReadsTheFirstSlotEveryWayAndShowsAllFour) {
    const std::array<std::uint64_t, 4> coords = {std::bit_cast<std::uint32_t>(120.0f),
                                                 std::bit_cast<std::uint32_t>(-450.5f),
                                                 std::bit_cast<std::uint32_t>(30.25f), 0};
    EXPECT_EQ(call_answer(0x414674CAED30CD12, 1, coords),
              "GET_ENTITY_COORDS [414674caed30cd12] with 1 slots: int 1123024896, float 120, bool true, "
              "vector (120, -450.5, 30.25), entity 0x42f00000; slots 0000000042f00000 00000000c3e14000 "
              "0000000041f20000 0000000000000000");
    EXPECT_EQ(call_answer(0x7, 0, {0xFFFFFFFF, 0, 0, 0}),
              "unnamed [0000000000000007] with 0 slots: int -1, float -nan, bool true, vector (-nan, 0, 0), entity "
              "0xffffffff; slots 00000000ffffffff 0000000000000000 0000000000000000 0000000000000000");
}

TEST(ReloadLines, BeginWithATabExceptForALoad) {
    EXPECT_EQ(reload_line(ReloadResult::UnloadedGone, "x"), "\tunloaded x (its DLL is gone)");
    EXPECT_EQ(reload_line(ReloadResult::Reloaded, "x"), "\treloaded x");
    EXPECT_EQ(reload_line(ReloadResult::Reloaded, "x", true), "\treloaded x (failed; see the log)");
    EXPECT_EQ(reload_line(ReloadResult::Loaded, "y"), "loaded y");
    EXPECT_EQ(reload_line(ReloadResult::Loaded, "y", true), "loaded y (failed; see the log)");
}

}  // namespace
}  // namespace zelk::host::mods
