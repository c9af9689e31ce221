#include "zelk/text/path_text.h"

#include <gtest/gtest.h>

namespace zelk::text {
namespace {

TEST(PathText, KeepsUnicodeBothWays) {
    const std::string text = "C:\\Users\\Zo\xC3\xAB\\\xE6\x97\xA5\xE6\x9C\xAC\\\xF0\x9F\x8E\xAE";
    EXPECT_EQ(strict_utf8_of_path(path_from_utf8(text)), text);
    EXPECT_EQ(utf8_of_path(path_from_utf8(text)), text);
    EXPECT_EQ(path_from_utf16(u"C:\\Users\\Zo\u00EB\\\u65E5\u672C\\\U0001F3AE"), path_from_utf8(text));
}

struct BrokenCase {
    std::u16string utf16;
    std::string shown;
};

class PathThatIsNotUnicode : public ::testing::TestWithParam<BrokenCase> {};

// Both builds show the same text for the same UTF-16 units: one U+FFFD per
// unpaired surrogate, and the path is refused wherever valid text is due.
TEST_P(PathThatIsNotUnicode, ShowsOneReplacementPerUnpairedSurrogate) {
    const std::filesystem::path broken = path_from_utf16(GetParam().utf16);
    EXPECT_EQ(strict_utf8_of_path(broken), std::nullopt);
    EXPECT_EQ(utf8_of_path(broken), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathThatIsNotUnicode,
    ::testing::Values(BrokenCase{std::u16string{u'a', char16_t(0xDC00), u'b'}, "a\xEF\xBF\xBD" "b"},
                      BrokenCase{std::u16string{char16_t(0xD800)}, "\xEF\xBF\xBD"},
                      // A low surrogate before a high one is two unpaired ones.
                      BrokenCase{std::u16string{char16_t(0xDFFF), char16_t(0xDBFF), u'.'}, "\xEF\xBF\xBD\xEF\xBF\xBD."},
                      BrokenCase{std::u16string{u'\u00E9', char16_t(0xD83C)}, "\xC3\xA9\xEF\xBF\xBD"}));

#ifndef _WIN32
TEST(PathText, NativeBytesThatAreNotUtf8AreReplacedByTheUnicodeRules) {
    const std::filesystem::path broken("a\xFF" "b\xE6\x97");
    EXPECT_EQ(strict_utf8_of_path(broken), std::nullopt);
    EXPECT_EQ(utf8_of_path(broken), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}
#endif

}  // namespace
}  // namespace zelk::text
