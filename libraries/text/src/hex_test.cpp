#include "zelk/text/hex.h"

#include <gtest/gtest.h>

namespace zelk::text {
namespace {

TEST(LowercaseHex, WritesTwoLowercaseDigitsPerByteAndReadsBack) {
    const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff, 0x7e};
    EXPECT_EQ(lowercase_hex(bytes), "000fa0ff7e");
    EXPECT_EQ(lowercase_hex({}), "");
    EXPECT_EQ(decode_hex(lowercase_hex(bytes)), std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

struct HexCase {
    std::string_view text;
    std::optional<std::string> bytes;
};

class DecodeHex : public ::testing::TestWithParam<HexCase> {};

TEST_P(DecodeHex, DecodesPairsOfDigitsInEitherCase) { EXPECT_EQ(decode_hex(GetParam().text), GetParam().bytes); }

INSTANTIATE_TEST_SUITE_P(Texts, DecodeHex,
                         ::testing::Values(HexCase{"", std::string()},
                                           HexCase{"00ff7f", std::string("\x00\xff\x7f", 3)},
                                           HexCase{"aBcD", std::string("\xab\xcd")},
                                           HexCase{"abc", std::nullopt},    // odd length
                                           HexCase{"0g", std::nullopt},     // not a digit
                                           HexCase{" 00", std::nullopt},    // white space is not trimmed here
                                           HexCase{"0x12", std::nullopt},   // no prefix
                                           HexCase{"\xef\xbc\x90\xef\xbc\x90", std::nullopt}));  // fullwidth digits

}  // namespace
}  // namespace zelk::text
