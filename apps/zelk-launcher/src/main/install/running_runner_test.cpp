// The process list of this Wine prefix, with stand-in processes named like
// runners and like things that only look like them.
#include "main/install/running_runner.h"

#include "zelk/testing/background_program.h"
#include "zelk/testing/temporary_folder.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

using testing::BackgroundProgram;
using testing::TemporaryFolder;
using testing::idle_program_named;

struct ProcessCase {
    std::wstring file_name;
    bool is_runner;
};

class RunningRunner : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(RunningRunner, CountsOnlyRunnerProgramNamesAndSaysWhichRuns) {
    ASSERT_EQ(find_running_runner(), std::nullopt) << "a runner-named process was running before the test";
    TemporaryFolder folder;
    {
        const auto program = idle_program_named(folder.path() / L"some folder", GetParam().file_name);
        BackgroundProgram process(program);
        const auto running = find_running_runner();
        ASSERT_TRUE(running.has_value()) << running.error();
        ASSERT_EQ(running->has_value(), GetParam().is_runner);
        if (*running) {
            EXPECT_EQ((*running)->program, program);
            EXPECT_EQ((*running)->process_id, process.id());
        }
    }
    EXPECT_EQ(find_running_runner(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Names, RunningRunner,
                         ::testing::Values(ProcessCase{L"larp.exe", true}, ProcessCase{L"VICTORY.EXE", true},
                                           ProcessCase{L"Larp.exe", true},
                                           ProcessCase{L"Foxhound.exe", true}, ProcessCase{L"MiniXS.exe", true},
                                           ProcessCase{L"larp.exe.bak", false}, ProcessCase{L"mylarp.exe", false},
                                           ProcessCase{L"game_scarlett_master.exe", false}),
                         [](const auto& param_info) {
                             std::string name;
                             for (wchar_t c : param_info.param.file_name)
                                 if (std::iswalnum(c)) name.push_back(static_cast<char>(c));
                             return name;
                         });

// A refusal keeps its sentence and names the program below it; the console
// shows both on its one error line.
TEST(RunningRunner, TheRefusalNamesTheProgramAndItsProcess) {
    EXPECT_EQ(refusal_naming("Close the game and its runner before installing or launching Zelk. No files were changed.",
                             {L"C:\\Other\\Larp.exe", 4242}),
              "Close the game and its runner before installing or launching Zelk. No files were changed.\n"
              "Running now: C:\\Other\\Larp.exe (process id 4242).");
}

}  // namespace
}  // namespace zelk
