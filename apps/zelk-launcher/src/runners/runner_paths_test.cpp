#include "runners/runner_paths.h"

#include "zelk/text/path_text.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

using std::filesystem::path;

// Paths as Windows hands them over, in both builds.
path windows(std::u16string_view text) { return text::path_from_utf16(text); }

struct ParentCase {
    const char16_t* text;
    const char16_t* parent;  // nullptr: none
};

class ParentFolder : public ::testing::TestWithParam<ParentCase> {};

TEST_P(ParentFolder, StopsAtDrivesAndShares) {
    const auto parent = parent_folder(windows(GetParam().text));
    if (GetParam().parent == nullptr) EXPECT_EQ(parent, std::nullopt);
    else EXPECT_EQ(parent, windows(GetParam().parent));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ParentFolder,
    ::testing::Values(ParentCase{u"C:\\R\\bin\\larp.exe", u"C:\\R\\bin"}, ParentCase{u"C:\\R", u"C:\\"},
                      ParentCase{u"C:\\", nullptr}, ParentCase{u"C:", nullptr},
                      ParentCase{u"C:/R/larp.exe", u"C:/R"}, ParentCase{u"\\\\server\\share\\R", u"\\\\server\\share"},
                      ParentCase{u"\\\\server\\share", nullptr}, ParentCase{u"\\\\server\\share\\", nullptr},
                      ParentCase{u"//server/share/x/y", u"//server/share/x"}, ParentCase{u"larp.exe", nullptr},
                      ParentCase{u"", nullptr}));

TEST(CountsAsAbsolute, RefusesRelativeAndNulHoldingPaths) {
    EXPECT_TRUE(counts_as_absolute(windows(u"C:\\Games")));
    EXPECT_TRUE(counts_as_absolute(windows(u"\\\\server\\share")));
    EXPECT_FALSE(counts_as_absolute(windows(u"Games")));
    EXPECT_FALSE(counts_as_absolute(windows(std::u16string(u"C:\\Games\0\\x", 11))));
    EXPECT_EQ(absolute_or_none(windows(u"mods")), std::nullopt);
    EXPECT_EQ(absolute_or_none(std::nullopt), std::nullopt);
    EXPECT_EQ(absolute_or_none(windows(u"D:\\M")), windows(u"D:\\M"));
}

TEST(AbsolutePathIn, TakesNonEmptyAbsoluteStringsOnly) {
    using nlohmann::json;
    EXPECT_EQ(absolute_path_in(json("C:\\x\\larp.exe")), windows(u"C:\\x\\larp.exe"));
    EXPECT_EQ(absolute_path_in(json("caf\xC3\xA9")), std::nullopt);
    EXPECT_EQ(absolute_path_in(json("C:\\caf\xC3\xA9")), windows(u"C:\\caf\u00e9"));
    EXPECT_EQ(absolute_path_in(json("")), std::nullopt);
    EXPECT_EQ(absolute_path_in(json(std::string("C:\\x\0y", 6))), std::nullopt);
    EXPECT_EQ(absolute_path_in(json(3)), std::nullopt);
    EXPECT_EQ(absolute_path_in(json::array({"C:\\x"})), std::nullopt);
    EXPECT_EQ(absolute_path_in(json()), std::nullopt);
}

TEST(FileNameTests, IgnoreAsciiCase) {
    EXPECT_TRUE(has_exe_extension(windows(u"C:\\x\\LARP.EXE")));
    EXPECT_TRUE(has_exe_extension(windows(u"C:\\x\\a.eXe")));
    EXPECT_FALSE(has_exe_extension(windows(u"C:\\x\\larp.exe.bak")));
    EXPECT_FALSE(has_exe_extension(windows(u"C:\\x\\.exe")));
    EXPECT_FALSE(has_exe_extension(windows(u"C:\\x\\larp")));
    EXPECT_FALSE(has_exe_extension(windows(std::u16string{u'a', u'.', u'e', u'x', u'e', char16_t(0xDC00)})));
    EXPECT_TRUE(file_name_equals(windows(u"C:\\x\\LaRp.exe"), "larp.exe"));
    EXPECT_TRUE(file_name_equals(windows(u"C:larp.exe"), "larp.exe"));
    EXPECT_FALSE(file_name_equals(windows(u"C:\\x\\"), "larp.exe"));
    EXPECT_FALSE(file_name_equals(windows(u""), ""));
    EXPECT_FALSE(file_name_equals(windows(std::u16string{u'C', u':', u'\\', char16_t(0xD800)}), "larp.exe"));
}

}  // namespace
}  // namespace zelk
