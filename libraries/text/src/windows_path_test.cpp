/*
 * Pins down the Windows path grammar with tables of literal paths, one each for absoluteness,
 * splitting and joining. Cases are written as UTF-8, turned into paths by windows(), and results
 * are mostly turned back by utf8_of_path before comparison. These tables hold on any platform,
 * since the functions under test parse the text themselves. On Windows a further test compares the
 * same functions with std::filesystem, over paths where both should agree.
 */
#include "zelk/text/windows_path.h"

#include "zelk/text/path_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zelk::text {
namespace {

std::filesystem::path windows(const char* text) { return path_from_utf8(text); }

struct AbsoluteCase {
    const char* text;
    bool absolute;
};

class IsAbsoluteWindowsPath : public ::testing::TestWithParam<AbsoluteCase> {};

TEST_P(IsAbsoluteWindowsPath, FollowsWindows) {
    EXPECT_EQ(is_absolute_windows_path(windows(GetParam().text)), GetParam().absolute) << GetParam().text;
}

// Absolute means a drive with a separator after it, or two separators and then a name. "C:Games"
// depends on the current folder of drive C and "\Games" on the current drive, so neither counts.
// "\\\server" fails because a third separator stands where the server name should begin.
INSTANTIATE_TEST_SUITE_P(
    Paths, IsAbsoluteWindowsPath,
    ::testing::Values(AbsoluteCase{"C:\\Games", true}, AbsoluteCase{"c:/games", true}, AbsoluteCase{"Z:\\", true},
                      AbsoluteCase{"\\\\server\\share\\mods", true}, AbsoluteCase{"//server/share", true},
                      AbsoluteCase{"\\\\?\\C:\\Games", true}, AbsoluteCase{"C:Games", false},
                      AbsoluteCase{"C:", false}, AbsoluteCase{"\\Games", false}, AbsoluteCase{"/Games", false},
                      AbsoluteCase{"\\\\", false}, AbsoluteCase{"\\\\\\server", false}, AbsoluteCase{"mods", false},
                      AbsoluteCase{"1:\\Games", false}, AbsoluteCase{"", false}));

// What the grammar makes of one path; nullptr: no parent folder.
struct GrammarCase {
    const char* text;
    bool top_of_tree;
    // Null both for the top of a tree and for a lone relative name such as "larp.exe", which has
    // nothing before it.
    const char* parent;
    const char* file_name;
    // Includes the dot, and is empty when there is no extension.
    const char* extension;
};

class WindowsPathGrammar : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(WindowsPathGrammar, SplitsAsWindowsDoes) {
    const GrammarCase& c = GetParam();
    const std::filesystem::path path = windows(c.text);
    EXPECT_EQ(is_top_of_windows_tree(path), c.top_of_tree);
    const auto parent = windows_parent_folder(path);
    if (c.parent == nullptr) {
        // The message after << is evaluated only when the check fails, which is when parent holds
        // a value to dereference.
        EXPECT_EQ(parent, std::nullopt) << utf8_of_path(*parent);
    } else {
        // Has to stop the test here, because the next line dereferences parent.
        ASSERT_TRUE(parent.has_value());
        EXPECT_EQ(utf8_of_path(*parent), c.parent);
    }
    EXPECT_EQ(utf8_of_path(windows_file_name(path)), c.file_name);
    EXPECT_EQ(utf8_of_path(windows_extension(path)), c.extension);
}

// "\\server\share" is a top and still has the file name "share", because the root name covers only
// "\\server" while the top test allows two names. "C:\\R" with two separators keeps both in its
// parent, as they all belong to the root. ".exe" has no extension since its only dot comes first,
// while "a." has the extension ".".
INSTANTIATE_TEST_SUITE_P(
    Paths, WindowsPathGrammar,
    ::testing::Values(GrammarCase{"C:\\R\\bin\\larp.exe", false, "C:\\R\\bin", "larp.exe", ".exe"},
                      GrammarCase{"C:\\R", false, "C:\\", "R", ""},
                      GrammarCase{"C:\\R\\", false, "C:\\R", "", ""},
                      GrammarCase{"C:\\\\R", false, "C:\\\\", "R", ""},
                      GrammarCase{"C:\\a\\\\b.tar.gz", false, "C:\\a", "b.tar.gz", ".gz"},
                      GrammarCase{"C:\\", true, nullptr, "", ""},
                      GrammarCase{"C:", true, nullptr, "", ""},
                      GrammarCase{"C:larp.exe", false, "C:", "larp.exe", ".exe"},
                      GrammarCase{"C:/R/larp.exe", false, "C:/R", "larp.exe", ".exe"},
                      GrammarCase{"\\\\server\\share\\R", false, "\\\\server\\share", "R", ""},
                      GrammarCase{"\\\\server\\share", true, nullptr, "share", ""},
                      GrammarCase{"\\\\server\\share\\", true, nullptr, "", ""},
                      GrammarCase{"//server/share/x/y", false, "//server/share/x", "y", ""},
                      GrammarCase{"\\\\?\\C:\\", true, nullptr, "", ""},
                      GrammarCase{"\\Games\\x", false, "\\Games", "x", ""},
                      GrammarCase{"\\", true, nullptr, "", ""},
                      GrammarCase{"larp.exe", false, nullptr, "larp.exe", ".exe"},
                      GrammarCase{"mods\\.exe", false, "mods", ".exe", ""},
                      GrammarCase{"C:\\x\\..", false, "C:\\x", "..", ""},
                      GrammarCase{"C:\\x\\a.", false, "C:\\x", "a.", "."},
                      GrammarCase{"", true, nullptr, "", ""}));

struct JoinCase {
    const char* folder;
    const char* name;
    const char* joined;
};

class WindowsPathJoin : public ::testing::TestWithParam<JoinCase> {};

TEST_P(WindowsPathJoin, JoinsAsWindowsDoes) {
    EXPECT_EQ(utf8_of_path(windows_path_join(windows(GetParam().folder), windows(GetParam().name))),
              GetParam().joined);
}

// A name starting with one separator keeps just the root name of the folder, so "\\server\share\G"
// with "\R" loses the share as well. "c:larp.exe" joins under "C:\Games" because drive letters
// compare without case, whereas "D:larp.exe" is returned as it is. "C:" gets no separator, which
// would turn a drive-relative path into an absolute one. An empty name still adds the separator.
INSTANTIATE_TEST_SUITE_P(
    Paths, WindowsPathJoin,
    ::testing::Values(JoinCase{"C:\\Games", "larp.exe", "C:\\Games\\larp.exe"},
                      JoinCase{"C:\\Games\\", "bin\\larp.exe", "C:\\Games\\bin\\larp.exe"},
                      JoinCase{"C:\\", "larp.exe", "C:\\larp.exe"},
                      JoinCase{"C:", "larp.exe", "C:larp.exe"},
                      JoinCase{"C:\\Games", "D:\\R\\larp.exe", "D:\\R\\larp.exe"},
                      JoinCase{"C:\\Games", "\\\\server\\share\\larp.exe", "\\\\server\\share\\larp.exe"},
                      JoinCase{"C:\\Games", "\\R\\larp.exe", "C:\\R\\larp.exe"},
                      JoinCase{"\\\\server\\share\\G", "\\R", "\\\\server\\R"},
                      JoinCase{"C:\\Games", "c:larp.exe", "C:\\Games\\larp.exe"},
                      JoinCase{"C:\\Games", "D:larp.exe", "D:larp.exe"},
                      JoinCase{"C:\\Games", "", "C:\\Games\\"},
                      JoinCase{"", "larp.exe", "larp.exe"},
                      JoinCase{"C:/Games", "a/b", "C:/Games\\a/b"}));

#ifdef _WIN32
// On Windows the grammar agrees with the standard library wherever the
// standard library reads Windows paths as Windows does.
TEST(WindowsPathGrammar, AgreesWithTheStandardLibraryOnOrdinaryPaths) {
    // Bare roots such as "C:\" are not in this list: the standard parent_path returns the root
    // itself there, while windows_parent_folder returns nothing.
    for (const char* text : {"C:\\R\\bin\\larp.exe", "C:\\R", "C:\\R\\", "C:\\\\R", "C:\\a\\\\b.tar.gz", "C:larp.exe",
                             "C:/R/larp.exe", "\\\\server\\share\\R", "//server/share/x/y", "\\Games\\x",
                             "mods\\.exe", "C:\\x\\a.", "a\\b"}) {
        const std::filesystem::path path = windows(text);
        // The standard library reports a missing parent as an empty path, so nullopt is mapped to
        // that before comparing.
        EXPECT_EQ(windows_parent_folder(path).value_or(std::filesystem::path()), path.parent_path()) << text;
        EXPECT_EQ(windows_file_name(path), path.filename()) << text;
        EXPECT_EQ(windows_extension(path), path.extension()) << text;
    }
    // The type is spelled out because nested braces alone give the loop nothing to deduce a pair
    // from.
    for (const auto& [folder, name] : std::initializer_list<std::pair<const char*, const char*>>{
             {"C:\\Games", "larp.exe"}, {"C:\\Games\\", "bin\\larp.exe"}, {"C:\\", "x"}, {"C:", "x"},
             {"C:\\Games", "D:\\R"}, {"C:\\Games", "\\R\\x"}, {"C:\\Games", "C:x"}, {"C:\\Games", "D:x"},
             {"C:\\Games", ""}}) {
        // operator/ of the standard library is the reference here, including its rules for rooted
        // names and other drives.
        EXPECT_EQ(windows_path_join(windows(folder), windows(name)), windows(folder) / windows(name))
            << folder << " + " << name;
    }
}
#endif

}  // namespace
}  // namespace zelk::text
