#include "runners/runner_records.h"

#include "zelk/text/path_text.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

struct KeyCase {
    std::u16string path;
    std::string key;
};

class NormalisedPathKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(NormalisedPathKey, LowersAsciiAndTurnsSlashesIntoBackslashes) {
    EXPECT_EQ(normalised_path_key(text::path_from_utf16(GetParam().path)), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, NormalisedPathKey,
    ::testing::Values(KeyCase{u"C:/Games/LARP/Larp.EXE", "c:\\games\\larp\\larp.exe"},
                      KeyCase{u"c:\\games\\larp\\larp.exe", "c:\\games\\larp\\larp.exe"},
                      // Only A-Z are lowered: other letters keep their case.
                      KeyCase{u"D:\\\u00C9T\u00C9\\Vodka.exe", "d:\\\xC3\x89t\xC3\x89\\vodka.exe"},
                      // An unpaired surrogate becomes U+FFFD.
                      KeyCase{std::u16string(u"C:\\x\xD800y\\a.exe"), "c:\\x\xEF\xBF\xBDy\\a.exe"},
                      KeyCase{u"", ""}));

std::filesystem::path windows(std::u16string_view text) { return text::path_from_utf16(text); }

RunnerCandidate candidate(std::u16string_view exe, std::string found_by,
                          std::optional<std::u16string_view> mods = std::nullopt,
                          std::optional<std::u16string_view> game = std::nullopt) {
    RunnerCandidate result{windows(exe), std::move(found_by), std::nullopt, std::nullopt};
    if (mods) result.mods_hint = windows(*mods);
    if (game) result.game_hint = windows(*game);
    return result;
}

TEST(AddCandidate, AppendsNewProgramsInTheOrderFound) {
    std::vector<RunnerCandidate> list;
    add_candidate(list, candidate(u"C:\\b\\vodka.exe", "the VODKA launcher"));
    add_candidate(list, candidate(u"C:\\a\\larp.exe", "beside this launcher"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].exe, windows(u"C:\\b\\vodka.exe"));
    EXPECT_EQ(list[1].exe, windows(u"C:\\a\\larp.exe"));
}

TEST(AddCandidate, KeepsTheFirstEntryAndOnlyFillsAMissingModsHint) {
    std::vector<RunnerCandidate> list;
    add_candidate(list, candidate(u"C:\\G\\larp.exe", "AmericasLauncher (larp)", std::nullopt, u"C:\\G\\game.exe"));
    add_candidate(list, candidate(u"c:/g/LARP.EXE", "the VODKA launcher", u"C:\\mods", u"D:\\other.exe"));
    add_candidate(list, candidate(u"C:\\G\\Larp.exe", "beside this launcher", u"C:\\later-mods"));

    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].exe, windows(u"C:\\G\\larp.exe"));
    EXPECT_EQ(list[0].found_by, "AmericasLauncher (larp)");
    EXPECT_EQ(list[0].game_hint, windows(u"C:\\G\\game.exe"));
    EXPECT_EQ(list[0].mods_hint, windows(u"C:\\mods"));
}

TEST(AddCandidate, ADuplicateWithoutModsHintChangesNothing) {
    std::vector<RunnerCandidate> list;
    add_candidate(list, candidate(u"C:\\G\\jaxe.exe", "beside this launcher"));
    add_candidate(list, candidate(u"C:\\G\\JAXE.exe", "AmericasLauncher", std::nullopt, u"C:\\G\\game.exe"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].found_by, "beside this launcher");
    EXPECT_FALSE(list[0].mods_hint.has_value());
    EXPECT_FALSE(list[0].game_hint.has_value());
}

}  // namespace
}  // namespace zelk
