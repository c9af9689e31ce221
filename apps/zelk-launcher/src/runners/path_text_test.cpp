#include "runners/path_text.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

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
