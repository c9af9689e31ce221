#include "vesk/hle/control_lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vesk::hle {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct LineCase {
    const char* line;
    std::optional<ControlCommand> command;
};

class ControlLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(ControlLines, SplitIntoIdAndCommandAtTheWordMod) {
    EXPECT_EQ(parse_control_line(GetParam().line), GetParam().command) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ControlLines,
    ::testing::Values(LineCase{"7 mod list", ControlCommand{"7", "list"}},
                      LineCase{"  runner-12 mod call GET_GAME_TIMER i:1  \r", ControlCommand{"runner-12", "call GET_GAME_TIMER i:1"}},
                      LineCase{"a b mod hello there", ControlCommand{"a b", "hello there"}},
                      LineCase{"id mod  list", ControlCommand{"id", "list"}},
                      LineCase{"x mod notify the mod is here", ControlCommand{"x", "notify the mod is here"}},
                      LineCase{"mod list", ControlCommand{"", "list"}},
                      LineCase{"amod list", std::nullopt}, LineCase{"7 model list", std::nullopt},
                      LineCase{"7 mod", std::nullopt}, LineCase{"7 mod   ", std::nullopt},
                      LineCase{"7 mod\tlist", std::nullopt}, LineCase{"", std::nullopt},
                      LineCase{"set volume 3", std::nullopt},
                      LineCase{"9 mod notify caf\xC3\xA9 \xFF!", ControlCommand{"9", "notify caf\xC3\xA9 \xEF\xBF\xBD!"}}));

TEST(ControlLineSplitter, GivesOnlyCompleteLines) {
    ControlLineSplitter splitter;
    EXPECT_THAT(splitter.feed("1 mod li").complete, IsEmpty());
    EXPECT_THAT(splitter.feed("st\n2 mod help\n3 mod").complete, ElementsAre("1 mod list", "2 mod help"));
    EXPECT_THAT(splitter.feed("\n\n").complete, ElementsAre("3 mod", ""));
    EXPECT_THAT(splitter.feed("4 mod x\r\n").complete, ElementsAre("4 mod x\r"));
}

TEST(ControlLineSplitter, DropsAnOverlongLineWholeAndGoesOn) {
    ControlLineSplitter splitter;
    // Lines of up to 65536 bytes are kept.
    const std::string chunk(65536 / 4 + 1, 'x');
    // A quarter of a megabyte in pieces, then its end and a good line.
    for (int piece = 0; piece < 16; ++piece) {
        const auto lines = splitter.feed(chunk);
        ASSERT_THAT(lines.complete, IsEmpty());
        ASSERT_EQ(lines.dropped, 0u);
    }
    const auto lines = splitter.feed("tail\n5 mod list\n");
    EXPECT_EQ(lines.dropped, 1u);
    EXPECT_THAT(lines.complete, ElementsAre("5 mod list"));
    // A line of exactly the limit is kept, one byte more is not.
    const std::string longest(65536, 'y');
    EXPECT_THAT(splitter.feed(longest + "\n").complete, ElementsAre(longest));
    const auto one_more = splitter.feed(longest + "y\n");
    EXPECT_THAT(one_more.complete, IsEmpty());
    EXPECT_EQ(one_more.dropped, 1u);
}

TEST(ControlLineSplitter, PassesOverALineWhoseStartItDidNotReadWithoutCountingADrop) {
    ControlLineSplitter splitter;
    splitter.feed("1 mod no");
    splitter.skip_to_next_line();
    EXPECT_EQ(splitter.pending_size(), 0u);
    const auto rest = splitter.feed("tify x mod fade out 3000");
    EXPECT_THAT(rest.complete, IsEmpty());
    const auto lines = splitter.feed("\n2 mod list\n3 mod he");
    EXPECT_THAT(lines.complete, ElementsAre("2 mod list"));
    EXPECT_EQ(lines.dropped, 0u);
    EXPECT_EQ(splitter.pending_size(), 8u);
}

TEST(ControlLineSplitter, ForgetsAnIncompleteLineWhenReset) {
    ControlLineSplitter splitter;
    splitter.feed("1 mod li");
    splitter.reset();
    EXPECT_THAT(splitter.feed("2 mod help\n").complete, ElementsAre("2 mod help"));
}

}  // namespace
}  // namespace vesk::hle
