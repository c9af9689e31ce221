#include "runners/runner_records.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

struct KeyCase {
    std::wstring path;
    std::string key;
};

class NormalisedPathKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(NormalisedPathKey, LowersAsciiAndTurnsSlashesIntoBackslashes) {
    EXPECT_EQ(normalised_path_key(GetParam().path), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, NormalisedPathKey,
    ::testing::Values(KeyCase{L"C:/Games/LARP/Larp.EXE", "c:\\games\\larp\\larp.exe"},
                      KeyCase{L"c:\\games\\larp\\larp.exe", "c:\\games\\larp\\larp.exe"},
                      // Only A-Z are lowered: other letters keep their case.
                      KeyCase{L"D:\\\u00C9T\u00C9\\Vodka.exe", "d:\\\xC3\x89t\xC3\x89\\vodka.exe"},
                      // An unpaired surrogate becomes U+FFFD.
                      KeyCase{std::wstring(L"C:\\x\xD800y\\a.exe"), "c:\\x\xEF\xBF\xBDy\\a.exe"},
                      KeyCase{L"", ""}));

RunnerCandidate candidate(std::wstring exe, std::string found_by, std::optional<std::wstring> mods = std::nullopt,
                          std::optional<std::wstring> game = std::nullopt) {
    RunnerCandidate result{exe, std::move(found_by), std::nullopt, std::nullopt};
    if (mods) result.mods_hint = *mods;
    if (game) result.game_hint = *game;
    return result;
}

TEST(AddCandidate, AppendsNewProgramsInTheOrderFound) {
    std::vector<RunnerCandidate> list;
    add_candidate(list, candidate(L"C:\\b\\vodka.exe", "the VODKA launcher"));
    add_candidate(list, candidate(L"C:\\a\\larp.exe", "beside this launcher"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].exe, L"C:\\b\\vodka.exe");
    EXPECT_EQ(list[1].exe, L"C:\\a\\larp.exe");
}

TEST(AddCandidate, KeepsTheFirstEntryAndOnlyFillsAMissingModsHint) {
    std::vector<RunnerCandidate> list;
    add_candidate(list, candidate(L"C:\\G\\larp.exe", "AmericasLauncher (larp)", std::nullopt, L"C:\\G\\game.exe"));
    add_candidate(list, candidate(L"c:/g/LARP.EXE", "the VODKA launcher", L"C:\\mods", L"D:\\other.exe"));
    add_candidate(list, candidate(L"C:\\G\\Larp.exe", "beside this launcher", L"C:\\later-mods"));

    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].exe, L"C:\\G\\larp.exe");
    EXPECT_EQ(list[0].found_by, "AmericasLauncher (larp)");
    EXPECT_EQ(list[0].game_hint, std::filesystem::path(L"C:\\G\\game.exe"));
    EXPECT_EQ(list[0].mods_hint, std::filesystem::path(L"C:\\mods"));
}

TEST(AddCandidate, ADuplicateWithoutModsHintChangesNothing) {
    std::vector<RunnerCandidate> list;
    add_candidate(list, candidate(L"C:\\G\\jaxe.exe", "beside this launcher"));
    add_candidate(list, candidate(L"C:\\G\\JAXE.exe", "AmericasLauncher", std::nullopt, L"C:\\G\\game.exe"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].found_by, "beside this launcher");
    EXPECT_FALSE(list[0].mods_hint.has_value());
    EXPECT_FALSE(list[0].game_hint.has_value());
}

}  // namespace
}  // namespace zelk
