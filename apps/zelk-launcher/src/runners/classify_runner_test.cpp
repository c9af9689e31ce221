/*
 * Writes made-up programs to temporary folders and checks the kind or error that comes back for
 * them. A table of cases covers names, sizes and marker texts; separate tests cover a marker
 * across a read boundary, unreadable paths and the error's wording. The memo tests change or
 * delete a file between calls to show that the first answer stays. Because that memo lasts as long
 * as the process, a test that needs a fresh answer must use a path that was not classified before.
 */
#include "runners/classify_runner.h"

#include "zelk/platform/windows_text.h"
#include "zelk/testing/temporary_folder.h"
#include "zelk/text/path_text.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zelk {
namespace {

using testing::TemporaryFolder;
using testing::write_file;

// Spells the message out a second time, so a change to the wording in the classifier shows up as a
// failing test.
std::string not_a_runner(const std::filesystem::path& exe) {
    return fmt::format(
        "{} isn't a runner Zelk knows, and it doesn't say which mods folders it reads. Pick the runner's own program "
        "(larp.exe, vodka.exe, victory.exe...).",
        text::utf8_of_path(exe));
}

// `size` bytes of program-like filler with the texts spread from the first
// byte to the last: the first text starts the file, the last one ends it.
std::string program_with(std::size_t size, const std::vector<std::string>& texts) {
    std::string bytes(size, '\0');
    // The pattern is 14 bytes long, its zero byte included, and repeats over the whole size. A
    // size of 0 gives an empty file.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>("MZ\x90\0code.data_"[i % 14]);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // A text must not be longer than the file, or this unsigned subtraction wraps round.
        const std::size_t room = size - texts[i].size();
        // A lone text goes to the very end, which also avoids dividing by zero. Otherwise they are
        // spaced evenly: with 70,000 bytes and three texts, a 12-byte middle one has 69,988 bytes
        // of room and starts at 34,994.
        const std::size_t offset = texts.size() == 1 ? room : room * i / (texts.size() - 1);
        bytes.replace(offset, texts[i].size(), texts[i]);
    }
    return bytes;
}

// The label becomes part of the test's name, so it has to be unique and made of letters, digits
// and underscores.
struct ClassificationCase {
    const char* label;
    std::wstring name;
    std::size_t size;
    std::vector<std::string> texts;
    std::optional<RunnerKind> kind;  // nothing: the "isn't a runner" error
};

class ClassifyRunner : public ::testing::TestWithParam<ClassificationCase> {};

TEST_P(ClassifyRunner, RecognisesTheKindByNameAndMarkers) {
    const ClassificationCase& test = GetParam();
    // Many cases use the same file name, so each needs a folder of its own: on a repeated path the
    // memo would return the earlier case's answer.
    TemporaryFolder folder;
    const auto exe = folder.path() / test.name;
    write_file(exe, program_with(test.size, test.texts));

    const auto result = classify_runner(exe);
    if (test.kind) {
        // The streamed text is evaluated only when the assertion fails, so error() isn't called on
        // a result that holds a kind.
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(*result, *test.kind);
    } else {
        ASSERT_FALSE(result.has_value()) << static_cast<int>(*result);
        EXPECT_EQ(result.error(), not_a_runner(exe));
    }
}

// Comfortably above 65,536 bytes, the smallest size at which the cases expect a file's markers to
// count.
constexpr std::size_t scanned = 70'000;
constexpr std::size_t too_short = 65'535;  // one byte short of being scanned

// The cases work in groups. A larp.exe that was scanned and holds no marker is NoModLoader, while
// one too short to scan is LarpCity. Names such as jaxe.exe, vodka.exe and darner.exe settle the
// kind at 10 bytes or against another runner's marker. For a name that settles nothing, markers
// rank Darner, Jaxe, ReVIctory, Victory, then the LARP no-mods switch, whatever their order in the
// file.
INSTANTIATE_TEST_SUITE_P(
    Programs, ClassifyRunner,
    ::testing::Values(
        ClassificationCase{"UpperCaseLarpWithModsDir", L"LARP.EXE", scanned, {"LARP_MODS_DIR"}, RunnerKind::LarpWithModApi},
        ClassificationCase{"LarpWithModApi", L"larp.exe", scanned, {"LARP_MODS"}, RunnerKind::LarpWithModApi},
        ClassificationCase{"LarpWithoutMarkers", L"larp.exe", scanned, {}, RunnerKind::NoModLoader},
        ClassificationCase{"LarpOfExactlyTheScanSize", L"Larp.exe", 65'536, {}, RunnerKind::NoModLoader},
        ClassificationCase{"ShortLarpWithModApi", L"larp.exe", too_short, {"LARP_MODS"}, RunnerKind::LarpCity},
        ClassificationCase{"ShortLarpWithoutMarkers", L"larp.exe", too_short, {}, RunnerKind::LarpCity},
        ClassificationCase{"LarpWithNoModsSwitch", L"larp.exe", scanned, {"LARP_MODS", "LARP_NO_MODS"}, RunnerKind::LarpCity},
        ClassificationCase{"VictoryWithoutReVIctoryName", L"victory.exe", scanned, {"VICTORY_MODS"}, RunnerKind::Victory},
        ClassificationCase{"VictoryWithReVIctoryMarkers", L"Victory.Exe", scanned, {"revictory", "VICTORY_MODS"}, RunnerKind::ReVIctory},
        ClassificationCase{"ShortVictoryWithReVIctoryMarkers", L"victory.exe", too_short, {"revictory", "VICTORY_MODS"}, RunnerKind::Victory},
        ClassificationCase{"JaxeByNameAlone", L"JAXE.EXE", 10, {}, RunnerKind::Jaxe},
        ClassificationCase{"VodkaByNameWhateverItHolds", L"vodka.exe", scanned, {"DARNER_NO_MODS"}, RunnerKind::Vodka},
        ClassificationCase{"MiniXSByName", L"MiniXS.exe", 0, {}, RunnerKind::MiniXS},
        ClassificationCase{"DarnerByName", L"Darner.EXE", 10, {}, RunnerKind::Darner},
        ClassificationCase{"FoxHoundByName", L"FoxHound.exe", 10, {}, RunnerKind::Victory},
        ClassificationCase{"DarnerBeforeJaxe", L"runner.exe", scanned, {"JAXE_NO_MODS", "DARNER_NO_MODS"}, RunnerKind::Darner},
        ClassificationCase{"JaxeBeforeReVIctory", L"runner.exe", scanned, {"VICTORY_MODS", "JAXE_NO_MODS", "revictory"}, RunnerKind::Jaxe},
        ClassificationCase{"ReVIctoryBeforeVictory", L"runner.exe", scanned, {"VICTORY_HOME", "VICTORY_MODS", "revictory"}, RunnerKind::ReVIctory},
        ClassificationCase{"VictoryByDataDir", L"runner.exe", scanned, {"VICTORY_DATA_DIR"}, RunnerKind::Victory},
        ClassificationCase{"VictoryByHome", L"game-runner.exe", scanned, {"VICTORY_HOME", "LARP_NO_MODS"}, RunnerKind::Victory},
        ClassificationCase{"ReVIctoryNameAloneIsNoRunner", L"runner.exe", scanned, {"revictory"}, std::nullopt},
        ClassificationCase{"NoModsSwitchWithModsDir", L"runner.exe", scanned, {"LARP_MODS_DIR", "LARP_NO_MODS"}, RunnerKind::Vodka},
        ClassificationCase{"NoModsSwitchAlone", L"runner.exe", scanned, {"LARP_NO_MODS"}, RunnerKind::LarpCity},
        ClassificationCase{"ModsDirAloneIsNoRunner", L"runner.exe", scanned, {"LARP_MODS_DIR"}, std::nullopt},
        ClassificationCase{"ShortProgramIsNotScanned", L"runner.exe", too_short, {"DARNER_NO_MODS"}, std::nullopt},
        ClassificationCase{"MarkersInOtherLetterCase", L"runner.exe", scanned, {"darner_no_mods", "Jaxe_No_Mods"}, std::nullopt},
        ClassificationCase{"NotesWithoutMarkers", L"notes.txt", scanned, {}, std::nullopt}),
    [](const ::testing::TestParamInfo<ClassificationCase>& param_info) { return std::string(param_info.param.label); });

TEST(ClassifyRunnerFiles, AMarkerAcrossAReadChunkBoundaryIsFound) {
    TemporaryFolder folder;
    const auto exe = folder.path() / L"runner.exe";
    std::string bytes = program_with(3 << 20, {});
    // The 14-byte marker begins 7 bytes before the 1 MiB mark and ends 7 bytes after it, so a
    // reader that searched the two sides separately would miss it. The file's name decides
    // nothing, which leaves the marker as the only way to Darner.
    bytes.replace((1 << 20) - 7, 14, "DARNER_NO_MODS");
    write_file(exe, bytes);
    EXPECT_EQ(classify_runner(exe), RunnerKind::Darner);
}

TEST(ClassifyRunnerFiles, ALarpThatCannotBeReadIsKindZero) {
    TemporaryFolder folder;
    std::filesystem::create_directory(folder.path() / L"larp.exe");  // a folder cannot be read as a file
    EXPECT_EQ(classify_runner(folder.path() / L"larp.exe"), RunnerKind::LarpCity);
    // The folder in between is never created, so the open fails for another reason than above.
    // Both give the kind of a larp.exe too short to scan, not that of one scanned without markers.
    EXPECT_EQ(classify_runner(folder.path() / L"missing" / L"larp.exe"), RunnerKind::LarpCity);
}

TEST(ClassifyRunnerFiles, TheErrorNamesTheProgramAsWindowsShowsIt) {
    const std::filesystem::path exe = L"C:\\x\\notes.txt";
    // The test creates no such file: a name that says nothing and a file that can't be read end in
    // the same error as a file without markers.
    const auto result = classify_runner(exe);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              "C:\\x\\notes.txt isn't a runner Zelk knows, and it doesn't say which mods folders it reads. Pick the "
              "runner's own program (larp.exe, vodka.exe, victory.exe...).");
}

TEST(ClassifyRunnerMemo, ASecondCallReadsNothingEvenWhenTheFileChanged) {
    TemporaryFolder folder;
    const auto exe = folder.path() / L"larp.exe";
    write_file(exe, program_with(scanned, {"LARP_MODS"}));
    EXPECT_EQ(classify_runner(exe), RunnerKind::LarpWithModApi);

    // Read afresh, this content would give LarpCity, so an unchanged answer shows that the file
    // was not read again.
    write_file(exe, program_with(scanned, {"LARP_NO_MODS"}));
    EXPECT_EQ(classify_runner(exe), RunnerKind::LarpWithModApi);
    // The same components, written with forward slashes.
    EXPECT_EQ(classify_runner(exe.generic_wstring()), RunnerKind::LarpWithModApi);
    std::filesystem::remove(exe);
    // With the file gone, a fresh attempt would give LarpCity, as for any larp.exe that can't be
    // read.
    EXPECT_EQ(classify_runner(exe), RunnerKind::LarpWithModApi);

    // Another letter case is another path to the memo, so the file is read
    // again.
    write_file(exe, program_with(scanned, {"LARP_NO_MODS"}));
    // Windows opens the same file under this spelling, and its present content gives LarpCity.
    EXPECT_EQ(classify_runner(folder.path() / L"LARP.exe"), RunnerKind::LarpCity);
}

TEST(ClassifyRunnerMemo, AnErrorIsKeptForTheRestOfTheRun) {
    TemporaryFolder folder;
    const auto exe = folder.path() / L"runner.exe";
    write_file(exe, program_with(scanned, {}));
    const auto first = classify_runner(exe);
    ASSERT_FALSE(first.has_value());

    // The new content would make the program a Darner if it were read again.
    write_file(exe, program_with(scanned, {"DARNER_NO_MODS"}));
    // Compares the whole result, so the stored error has to match in its text as well.
    EXPECT_EQ(classify_runner(exe), first);
}

TEST(ClassifyCandidates, ClassifiesEachCandidateInListOrder) {
    TemporaryFolder folder;
    write_file(folder.path() / L"a" / L"larp.exe", program_with(scanned, {"LARP_MODS"}));
    write_file(folder.path() / L"b" / L"tool.exe", program_with(scanned, {}));
    // The list order differs from the order the files were written in, and jaxe.exe is never
    // written at all: its name is enough to classify it.
    const std::vector<RunnerCandidate> candidates = {
        {folder.path() / L"b" / L"tool.exe", "picked by you", std::nullopt, std::nullopt},
        {folder.path() / L"a" / L"larp.exe", "the VODKA launcher", folder.path() / L"mods", folder.path() / L"game.exe"},
        {folder.path() / L"c" / L"jaxe.exe", "beside this launcher", std::nullopt, std::nullopt},
    };

    const auto classified = classify_candidates(candidates);
    ASSERT_EQ(classified.size(), 3u);
    EXPECT_EQ(classified[0].kind_or_error.error(), not_a_runner(candidates[0].exe));
    EXPECT_EQ(classified[1].kind_or_error, RunnerKind::LarpWithModApi);
    EXPECT_EQ(classified[2].kind_or_error, RunnerKind::Jaxe);
    // Classifying must hand each candidate back unchanged, with its label and its hints whether
    // set or empty.
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        EXPECT_EQ(classified[i].candidate.exe, candidates[i].exe);
        EXPECT_EQ(classified[i].candidate.found_by, candidates[i].found_by);
        EXPECT_EQ(classified[i].candidate.mods_hint, candidates[i].mods_hint);
        EXPECT_EQ(classified[i].candidate.game_hint, candidates[i].game_hint);
    }
}

}  // namespace
}  // namespace zelk
