#include "runners/runner_paths.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

using std::filesystem::path;

struct ParentCase {
    const wchar_t* text;
    std::optional<std::filesystem::path> parent;
};

class ParentFolder : public ::testing::TestWithParam<ParentCase> {};

TEST_P(ParentFolder, StopsAtDrivesAndShares) {
    EXPECT_EQ(parent_folder(GetParam().text), GetParam().parent);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ParentFolder,
    ::testing::Values(ParentCase{L"C:\\R\\bin\\larp.exe", L"C:\\R\\bin"}, ParentCase{L"C:\\R", L"C:\\"},
                      ParentCase{L"C:\\", std::nullopt}, ParentCase{L"C:", std::nullopt},
                      ParentCase{L"C:/R/larp.exe", L"C:/R"}, ParentCase{L"\\\\server\\share\\R", L"\\\\server\\share"},
                      ParentCase{L"\\\\server\\share", std::nullopt}, ParentCase{L"\\\\server\\share\\", std::nullopt},
                      ParentCase{L"//server/share/x/y", L"//server/share/x"}, ParentCase{L"larp.exe", std::nullopt},
                      ParentCase{L"", std::nullopt}));

TEST(CountsAsAbsolute, RefusesRelativeAndNulHoldingPaths) {
    EXPECT_TRUE(counts_as_absolute(L"C:\\Games"));
    EXPECT_TRUE(counts_as_absolute(L"\\\\server\\share"));
    EXPECT_FALSE(counts_as_absolute(L"Games"));
    EXPECT_FALSE(counts_as_absolute(path(std::wstring(L"C:\\Games\0\\x", 11))));
    EXPECT_EQ(absolute_or_none(path(L"mods")), std::nullopt);
    EXPECT_EQ(absolute_or_none(std::nullopt), std::nullopt);
    EXPECT_EQ(absolute_or_none(path(L"D:\\M")), path(L"D:\\M"));
}

TEST(AbsolutePathIn, TakesNonEmptyAbsoluteStringsOnly) {
    using nlohmann::json;
    EXPECT_EQ(absolute_path_in(json("C:\\x\\larp.exe")), path(L"C:\\x\\larp.exe"));
    EXPECT_EQ(absolute_path_in(json("caf\xC3\xA9")), std::nullopt);
    EXPECT_EQ(absolute_path_in(json("C:\\caf\xC3\xA9")), path(L"C:\\caf\u00e9"));
    EXPECT_EQ(absolute_path_in(json("")), std::nullopt);
    EXPECT_EQ(absolute_path_in(json(std::string("C:\\x\0y", 6))), std::nullopt);
    EXPECT_EQ(absolute_path_in(json(3)), std::nullopt);
    EXPECT_EQ(absolute_path_in(json::array({"C:\\x"})), std::nullopt);
    EXPECT_EQ(absolute_path_in(json()), std::nullopt);
}

TEST(FileNameTests, IgnoreAsciiCase) {
    EXPECT_TRUE(has_exe_extension(L"C:\\x\\LARP.EXE"));
    EXPECT_TRUE(has_exe_extension(L"C:\\x\\a.eXe"));
    EXPECT_FALSE(has_exe_extension(L"C:\\x\\larp.exe.bak"));
    EXPECT_FALSE(has_exe_extension(L"C:\\x\\.exe"));
    EXPECT_FALSE(has_exe_extension(L"C:\\x\\larp"));
    EXPECT_TRUE(file_name_equals(L"C:\\x\\LaRp.exe", "larp.exe"));
    EXPECT_FALSE(file_name_equals(L"C:\\x\\", "larp.exe"));
    EXPECT_FALSE(file_name_equals(path(std::wstring{L'C', L':', L'\\', wchar_t(0xD800)}), "larp.exe"));
}

}  // namespace
}  // namespace zelk
