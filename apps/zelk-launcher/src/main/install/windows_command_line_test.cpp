/*
 * Checks the arguments chosen for each kind of runner and, separately, how a program and its
 * arguments are joined into one line. Both work on paths as text, so none of the programs named
 * has to exist.
 */
#include "main/install/windows_command_line.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

TEST(RunnerStartArguments, RunAndExecuteForEveryKindButMiniXs) {
    ResolvedRunner runner;
    runner.game_exe = std::filesystem::path(u"D:/G/game_scarlett_master.exe");
    for (const RunnerKind kind : {RunnerKind::LarpCity, RunnerKind::LarpWithModApi, RunnerKind::Vodka,
                                  RunnerKind::Darner, RunnerKind::ReVIctory, RunnerKind::Victory}) {
        runner.kind = kind;
        EXPECT_EQ(runner_start_arguments(runner),
                  (std::vector<std::u16string>{u"run", u"D:/G/game_scarlett_master.exe", u"--execute"}))
            << static_cast<int>(kind);
    }
    // The same runner with only its kind changed: the verb differs and "--execute" is gone.
    runner.kind = RunnerKind::MiniXS;
    EXPECT_EQ(runner_start_arguments(runner), (std::vector<std::u16string>{u"play", u"D:/G/game_scarlett_master.exe"}));
}

// The program is quoted though it has no space. Of the arguments only the path with a space is,
// and forward slashes stay as they were given.
TEST(WindowsCommandLine, QuotesTheProgramAlwaysAndArgumentsWhenNeeded) {
    EXPECT_TRUE(windows_command_line(std::filesystem::path(u"C:/L/larp.exe"), {u"run", u"D:/My Games/g.exe", u"--execute"}) ==
                u"\"C:/L/larp.exe\" run \"D:/My Games/g.exe\" --execute");
}

}  // namespace
}  // namespace zelk
