/*
 * Checks the conversions, trimming and ASCII case rules against literal bytes. The table of UTF-8
 * cases feeds one parameterized test that puts each entry through validation, replacement and a
 * round trip by way of UTF-16, so the three must agree on what is invalid and on how many U+FFFD
 * it costs.
 */
#include "zelk/text/utf.h"

#include <gtest/gtest.h>

namespace zelk::text {
namespace {

TEST(Utf, WideToUtf8ReplacesOnlyUnpairedSurrogates) {
    EXPECT_EQ(utf8_from_wide(u"caf\u00e9 \U0001F600"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    // The literal is split because a hex escape takes every hex digit after it, and 'b' is one.
    EXPECT_EQ(utf8_from_wide(std::u16string(u"a\xD800" u"b")), "a\xEF\xBF\xBD" "b");
    // Low before high is not a pair, so each unit is replaced by itself.
    EXPECT_EQ(utf8_from_wide(std::u16string(u"\xDC00\xD800")), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_FALSE(strict_utf8_from_wide(std::u16string(u"x\xDBFF")).has_value());
    EXPECT_EQ(strict_utf8_from_wide(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(Utf, GeneralizedUtf8KeepsAnUnpairedSurrogateAsItsOwnBytes) {
    // D800 as three bytes is ED A0 80, and DFFF is ED BF BF.
    EXPECT_EQ(generalized_utf8_from_wide(std::u16string(u"a\xD800" u"b\xDFFF")), "a\xED\xA0\x80" "b\xED\xBF\xBF");
    EXPECT_EQ(generalized_utf8_from_wide(u"\U0001F600\u00e9"), "\xF0\x9F\x98\x80\xC3\xA9");
    EXPECT_FALSE(is_valid_utf8(generalized_utf8_from_wide(std::u16string(1, char16_t(0xDC00)))));
}

struct Utf8Case {
    std::string bytes;
    bool valid;
    // What replacement must give; equal to bytes when the case is valid.
    std::string replaced;
};

class Utf8Validity : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Validity, MatchesTheUnicodeRules) {
    EXPECT_EQ(is_valid_utf8(GetParam().bytes), GetParam().valid);
    EXPECT_EQ(replace_invalid_utf8(GetParam().bytes), GetParam().replaced);
    // wide_from_utf8 replaces invalid bytes while decoding, so the way back meets no unpaired
    // surrogate and must give the same text.
    EXPECT_EQ(utf8_from_wide(wide_from_utf8(GetParam().bytes)), GetParam().replaced);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Validity,
    ::testing::Values(Utf8Case{"plain", true, "plain"},
                      Utf8Case{"\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
                      Utf8Case{"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},            // overlong
                      Utf8Case{"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
                      Utf8Case{"\xF4\x90\x80\x80", false,
                               "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
                      Utf8Case{"a\xE2\x82", false, "a\xEF\xBF\xBD"},                  // cut short
                      Utf8Case{"\xFF", false, "\xEF\xBF\xBD"}));

TEST(Utf, TrimRemovesUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(trim_unicode_white_space(" \t\r\nab c\n"), "ab c");
    EXPECT_EQ(trim_unicode_white_space("\xE3\x80\x80x\xC2\xA0"), "x");  // U+3000, U+00A0
    EXPECT_EQ(trim_unicode_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // U+200B is not white space
    EXPECT_EQ(trim_unicode_white_space("   "), "");
}

TEST(Utf, AsciiCaseRulesLeaveOtherBytesAlone) {
    EXPECT_EQ(lower_ascii("LARP.EXE\xC3\x89"), "larp.exe\xC3\x89");
    EXPECT_TRUE(equals_ignoring_ascii_case("Zelk.DLL", "zelk.dll"));
    // The two letters differ in case, but outside ASCII, so they stay different.
    EXPECT_FALSE(equals_ignoring_ascii_case("\xC3\x89", "\xC3\xA9"));
}

}  // namespace
}  // namespace zelk::text
