/*
 * Checks the argument parser and the word and number helpers it builds on. Tables of console text
 * are split with split_words, as a command would be, then parsed and compared with exact slots or
 * exact error messages. Text arguments have a test of their own, because their slots are addresses
 * that no table can state beforehand.
 */
#include "runtime/mods/call_arguments.h"

#include "runtime/mods/command_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace zelk::host::mods {
namespace {

// Widening the 32 bits to 64 leaves the high half zero, which is the form expected of a float
// slot.
std::uint64_t float_bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// One line of console text, which may hold several arguments, and the slots of them all in order.
struct ArgumentsCase {
    const char* text;
    std::vector<std::uint64_t> slots;  // for s: slots, the pointer is checked apart
};

class CallArgumentKinds : public ::testing::TestWithParam<ArgumentsCase> {};

// Stops at a refusal and prints its message, as the slots can't be read from a failed result.
TEST_P(CallArgumentKinds, BecomeTheNativesSlots) {
    const auto words = split_words(GetParam().text);
    const auto parsed = parse_call_arguments(words);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(parsed->slots, GetParam().slots) << GetParam().text;
}

// The ends of the ranges are here: the lowest signed 64-bit number keeps just its top bit, and the
// highest unsigned one sets all 64. In g:0xFFFFFFFF,-1 both halves come out as 0xFFFFFFFF by
// different routes. The last case puts a v between two others, so its three slots must land in
// place and b must follow as the fifth.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CallArgumentKinds,
    ::testing::Values(
        ArgumentsCase{"", {}}, ArgumentsCase{"i:5 i:-1 i:0x10", {5, 0xFFFFFFFFFFFFFFFF, 16}},
        ArgumentsCase{"i:-9223372036854775808", {0x8000000000000000}},
        ArgumentsCase{"u:7 u:18446744073709551615", {7, 0xFFFFFFFFFFFFFFFF}},
        ArgumentsCase{"f:1.5 f:-0.25", {float_bits(1.5f), float_bits(-0.25f)}},
        ArgumentsCase{"b:1 b:0 b:true b:false", {1, 0, 1, 0}},
        ArgumentsCase{"h:0x1234 h:0xFFFFFFFFFFFFFFFF", {0x1234, 0xFFFFFFFFFFFFFFFF}},
        ArgumentsCase{"g:1,2 g:0xFFFFFFFF,-1", {0x0000000200000001, 0xFFFFFFFFFFFFFFFF}},
        ArgumentsCase{"v:1,-2.5,3", {float_bits(1), float_bits(-2.5f), float_bits(3)}},
        ArgumentsCase{"i:1 v:0,0,0 b:1", {1, 0, 0, 0, 1}}));

// Covers an empty text and one with a colon of its own, with a number between them to show that
// slots and texts are counted apart: four slots, three texts.
TEST(CallArguments, PassTextsAsPointersToCopiesThatLiveWithTheArguments) {
    const auto words = split_words("s:hello i:3 s: s:a:b");
    auto parsed = parse_call_arguments(words);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    // Moved as a command moves them: the pointers stay good.
    const CallArguments arguments = std::move(*parsed);
    // Must hold before the slots are indexed below.
    ASSERT_EQ(arguments.slots.size(), 4u);
    // Reads through the slot up to the NUL, so the address, the characters and the terminator are
    // tested together.
    EXPECT_STREQ(reinterpret_cast<const char*>(arguments.slots[0]), "hello");
    EXPECT_EQ(arguments.slots[1], 3u);
    EXPECT_STREQ(reinterpret_cast<const char*>(arguments.slots[2]), "");
    EXPECT_STREQ(reinterpret_cast<const char*>(arguments.slots[3]), "a:b");
}

// The whole message is compared, so a change of wording in the parser needs the same change here.
struct RefusedCase {
    const char* text;
    const char* error;
};

class CallArgumentsRefused : public ::testing::TestWithParam<RefusedCase> {};

// A good argument ahead of the bad one must not save the line: i:1 q:5 fails as a whole and names
// q.
TEST_P(CallArgumentsRefused, SayWhichArgumentAndWhy) {
    const auto words = split_words(GetParam().text);
    const auto parsed = parse_call_arguments(words);
    ASSERT_FALSE(parsed.has_value()) << GetParam().text;
    EXPECT_EQ(parsed.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Misuse, CallArgumentsRefused,
    ::testing::Values(
        RefusedCase{"x5", "`x5`: give kind:value (i: u: f: b: h: g: v: s:)"},
        RefusedCase{"i:1 q:5", "`q:` is no kind (i: u: f: b: h: g: v: s:)"},
        RefusedCase{":5", "`:` is no kind (i: u: f: b: h: g: v: s:)"},
        RefusedCase{"I:5", "`I:` is no kind (i: u: f: b: h: g: v: s:)"},
        RefusedCase{"v:1,2", "v:1,2: three numbers"}, RefusedCase{"v:1,2,3,4", "v:1,2,3,4: three numbers"},
        RefusedCase{"v:1,x,3", "v:1,x,3: three numbers"}, RefusedCase{"v:", "v:: three numbers"},
        RefusedCase{"i:abc", "`i:abc`: not a signed integer"},
        RefusedCase{"i:9223372036854775808", "`i:9223372036854775808`: not a signed integer"},
        RefusedCase{"u:-1", "`u:-1`: not an unsigned integer"},
        RefusedCase{"u:18446744073709551616", "`u:18446744073709551616`: not an unsigned integer"},
        RefusedCase{"f:", "`f:`: not a number"}, RefusedCase{"f:1.5x", "`f:1.5x`: not a number"},
        RefusedCase{"b:2", "`b:2`: not 1, 0, true or false"},
        RefusedCase{"h:1234", "`h:1234`: not hexadecimal with 0x"},
        RefusedCase{"h:0x", "`h:0x`: not hexadecimal with 0x"},
        RefusedCase{"g:1", "`g:1`: give two 32-bit numbers low,high"},
        RefusedCase{"g:0x100000000,1", "`g:0x100000000,1`: give two 32-bit numbers low,high"}));

// An empty value means the text must be refused, which keeps a refusal apart from a true 0.
struct NumberCase {
    const char* text;
    std::optional<std::uint64_t> value;
};

class CommandNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(CommandNumbers, AreDecimalOrHexadecimalWith0x) {
    EXPECT_EQ(parse_unsigned(GetParam().text), GetParam().value) << GetParam().text;
}

// Both letter cases work in the prefix and the digits: 0x2A is 2 * 16 + 10 = 42. Signs, trailing
// spaces, hexadecimal digits without the prefix and numbers wider than 64 bits are refused, not
// cut short.
INSTANTIATE_TEST_SUITE_P(Numbers, CommandNumbers,
                         ::testing::Values(NumberCase{"0", 0}, NumberCase{"42", 42}, NumberCase{"0x2A", 42},
                                           NumberCase{"0X2a", 42}, NumberCase{"0x", std::nullopt},
                                           NumberCase{"", std::nullopt}, NumberCase{"+1", std::nullopt},
                                           NumberCase{"-1", std::nullopt}, NumberCase{"1 ", std::nullopt},
                                           NumberCase{"2A", std::nullopt}, NumberCase{"0x1FFFFFFFFFFFFFFFF", std::nullopt}));

// Spaces before the first word and right after it are dropped. The remainder keeps its capitals,
// its double space and its trailing space, since a later split_words deals with those.
TEST(CommandWords, LowerTheFirstWordAndKeepTheRestAsWritten) {
    const auto words = command_words("  CALL  GET_GAME_TIMER  i:1 ");
    EXPECT_EQ(words.word, "call");
    EXPECT_EQ(words.arguments, "GET_GAME_TIMER  i:1 ");
    EXPECT_EQ(command_words("list").arguments, "");
    EXPECT_EQ(command_words("").word, "");
    // Tabs separate words as spaces do, and a run of separators makes no empty word.
    EXPECT_EQ(split_words(" a\tb  c "), (std::vector<std::string_view>{"a", "b", "c"}));
}

}  // namespace
}  // namespace zelk::host::mods
