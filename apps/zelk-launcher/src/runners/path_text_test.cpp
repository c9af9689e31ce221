#include "runners/path_text.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

struct AbsoluteCase {
    const char* text;
    bool absolute;
};

class IsAbsolutePath : public ::testing::TestWithParam<AbsoluteCase> {};

TEST_P(IsAbsolutePath, FollowsWindows) {
    EXPECT_EQ(is_absolute_path(path_from_utf8(GetParam().text)), GetParam().absolute) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, IsAbsolutePath,
    ::testing::Values(AbsoluteCase{"C:\\Games", true}, AbsoluteCase{"c:/games", true}, AbsoluteCase{"Z:\\", true},
                      AbsoluteCase{"\\\\server\\share\\mods", true}, AbsoluteCase{"//server/share", true},
                      AbsoluteCase{"\\\\?\\C:\\Games", true}, AbsoluteCase{"C:Games", false},
                      AbsoluteCase{"C:", false}, AbsoluteCase{"\\Games", false}, AbsoluteCase{"/Games", false},
                      AbsoluteCase{"\\\\", false}, AbsoluteCase{"\\\\\\server", false}, AbsoluteCase{"mods", false},
                      AbsoluteCase{"1:\\Games", false}, AbsoluteCase{"", false}));

TEST(PathText, KeepsUnicodeBothWays) {
    const std::string text = "C:\\Users\\Zo\xC3\xAB\\\xE6\x97\xA5\xE6\x9C\xAC\\\xF0\x9F\x8E\xAE";
    EXPECT_EQ(strict_utf8_of_path(path_from_utf8(text)), text);
    EXPECT_EQ(utf8_of_path(path_from_utf8(text)), text);
}

TEST(PathText, ShowsWhatIsNotUnicodeAsReplacement) {
#ifdef _WIN32
    const std::filesystem::path broken(std::wstring{L'a', wchar_t(0xDC00), L'b'});
#else
    const std::filesystem::path broken("a\xFF" "b");
#endif
    EXPECT_EQ(strict_utf8_of_path(broken), std::nullopt);
    EXPECT_EQ(utf8_of_path(broken), "a\xEF\xBF\xBD" "b");
}

}  // namespace
}  // namespace zelk
