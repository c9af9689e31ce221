/*
 * Checks which paths count as runner programs, judging by the last path component alone; none of
 * these files needs to exist.
 */
#include "runners/kind_rules.h"

#include "zelk/text/path_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zelk {
namespace {

struct ProgramNameCase {
    // UTF-16, so that a case can hold a lone surrogate, which has no valid UTF-8 form.
    std::u16string path;
    bool runner;
};

class RunnerProgramName : public ::testing::TestWithParam<ProgramNameCase> {};

TEST_P(RunnerProgramName, IsOneOfTheSevenNamesInAnyAsciiCase) {
    EXPECT_EQ(is_runner_program_name(text::path_from_utf16(GetParam().path)), GetParam().runner);
}

// "C:larp.exe" has no separator, yet its file name is larp.exe. A trailing backslash leaves no
// file name, so "larp.exe\" fails. The lone surrogate cannot be converted, which makes the lowered
// name empty.
INSTANTIATE_TEST_SUITE_P(
    Paths, RunnerProgramName,
    ::testing::Values(ProgramNameCase{u"C:\\G\\MINIXS.EXE", true}, ProgramNameCase{u"D:\\FoxHound.exe", true},
                      ProgramNameCase{u"C:\\G\\larp.exe", true}, ProgramNameCase{u"jaxe.exe", true},
                      ProgramNameCase{u"C:/G/Vodka.Exe", true}, ProgramNameCase{u"C:\\G\\darner.exe", true},
                      ProgramNameCase{u"C:\\G\\VICTORY.exe", true}, ProgramNameCase{u"C:larp.exe", true},
                      ProgramNameCase{u"C:\\G\\larp.exe.bak", false}, ProgramNameCase{u"C:\\G\\larp", false},
                      ProgramNameCase{u"C:\\G\\larp.exe\\", false}, ProgramNameCase{u"C:\\G\\", false},
                      ProgramNameCase{u"", false}, ProgramNameCase{u"C:\\G\\game_scarlett_master.exe", false},
                      ProgramNameCase{u"C:\\G\\\uFF4Carp.exe", false},  // a full-width l is no ASCII letter
                      ProgramNameCase{std::u16string(u"C:\\G\\larp\xD800.exe"), false}));

}  // namespace
}  // namespace zelk
