#include "runtime/mods/mod_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zelk::host::mods {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

TEST(ModFiles, TakeOnlyZelkDllFromTheModsFolder) {
    const std::vector<FolderEntry> entries = {{"zelk_host.dll", true}, {"ZELK.DLL", true}, {"other.dll", true},
                                              {"zelk.dll.bak", true},  {"zelk", true}};
    const auto taken = client_modules(entries);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].name, "ZELK.DLL");
}

TEST(ModFiles, TakeTheOtherDllFilesOfZelkModsSorted) {
    const std::vector<FolderEntry> entries = {
        {"b.dll", true},     {"Zelk_Host.DLL", true}, {"a.DLL", true},     {"ZELK.dll", true}, {"notes.txt", true},
        {"folder.dll", false}, {".dll", true},       {"c.dll.old", true}, {"A2.dll", true}};
    std::vector<std::filesystem::path> names;
    for (const auto& entry : other_mods(entries)) names.push_back(entry.name);
    EXPECT_THAT(names, ElementsAre("A2.dll", "a.DLL", "b.dll"));
}

TEST(ModFiles, NameAModByItsStem) {
    EXPECT_EQ(mod_name_of("zelk.dll"), "zelk");
    EXPECT_EQ(mod_name_of("My.Mod.dll"), "My.Mod");
    EXPECT_EQ(mod_name_of(""), "mod");
}

struct NameCase {
    const char* file;
    const char* name;
    bool own_folder;  // its data folder lies inside mods-data
};

class ModNamedByItsFile : public ::testing::TestWithParam<NameCase> {};

// Windows drops the dots and spaces that end a path's last name.
TEST_P(ModNamedByItsFile, HasADataFolderOfItsOwnUnlessOnlyDotsAndSpaces) {
    const auto name = mod_name_of(GetParam().file);
    EXPECT_EQ(name, GetParam().name);
    EXPECT_EQ(names_a_folder_of_its_own(name), GetParam().own_folder) << GetParam().file;
}

INSTANTIATE_TEST_SUITE_P(Files, ModNamedByItsFile,
                         ::testing::Values(NameCase{"..dll", ".", false}, NameCase{"...dll", "..", false},
                                           NameCase{"....dll", "...", false}, NameCase{". .dll", ". ", false},
                                           NameCase{" .dll", " ", false}, NameCase{"a..dll", "a.", true},
                                           NameCase{".hidden.dll", ".hidden", true}, NameCase{"..a.dll", "..a", true},
                                           NameCase{"zelk.dll", "zelk", true}));

struct ChangeCase {
    const char* what;
    std::chrono::milliseconds written_after_load;  // 0: not written since
    std::chrono::milliseconds now_after_write;
    bool changed;
};

class SettledChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(SettledChange, NeedsANewWriteThreeQuartersOfASecondOld) {
    const FileTime loaded = std::chrono::duration_cast<FileTime>(std::chrono::hours(24 * 365 * 420));
    const auto written = loaded + GetParam().written_after_load;
    EXPECT_EQ(has_settled_change(loaded, written, written + GetParam().now_after_write), GetParam().changed)
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Times, SettledChange,
                         ::testing::Values(ChangeCase{"untouched", 0ms, 10s, false},
                                           ChangeCase{"just written", 5s, 0ms, false},
                                           ChangeCase{"written 749 ms ago", 5s, 749ms, false},
                                           ChangeCase{"written 750 ms ago", 5s, 750ms, true},
                                           ChangeCase{"an older file put back", -5s, 1s, true},
                                           ChangeCase{"written in the future", 5s, -2s, false}));

}  // namespace
}  // namespace zelk::host::mods
