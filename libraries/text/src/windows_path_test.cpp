#include "zelk/text/windows_path.h"

#include <gtest/gtest.h>

#include <string>

namespace zelk::text {
namespace {

struct AbsoluteCase {
    const char* text;
    bool absolute;
};

class IsAbsoluteWindowsPath : public ::testing::TestWithParam<AbsoluteCase> {};

TEST_P(IsAbsoluteWindowsPath, FollowsWindows) {
    EXPECT_EQ(is_absolute_windows_path(std::filesystem::path(std::string(GetParam().text))), GetParam().absolute)
        << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, IsAbsoluteWindowsPath,
    ::testing::Values(AbsoluteCase{"C:\\Games", true}, AbsoluteCase{"c:/games", true}, AbsoluteCase{"Z:\\", true},
                      AbsoluteCase{"\\\\server\\share\\mods", true}, AbsoluteCase{"//server/share", true},
                      AbsoluteCase{"\\\\?\\C:\\Games", true}, AbsoluteCase{"C:Games", false},
                      AbsoluteCase{"C:", false}, AbsoluteCase{"\\Games", false}, AbsoluteCase{"/Games", false},
                      AbsoluteCase{"\\\\", false}, AbsoluteCase{"\\\\\\server", false}, AbsoluteCase{"mods", false},
                      AbsoluteCase{"1:\\Games", false}, AbsoluteCase{"", false}));

}  // namespace
}  // namespace zelk::text
