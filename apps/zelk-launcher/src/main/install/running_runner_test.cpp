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

TEST_P(RunningRunner, CountsOnlyRunnerProgramNames) {
    // A runner left open on the PC would spoil the cases that expect false. An error fails this
    // check too, as it does not equal false.
    ASSERT_EQ(is_runner_process_running(), false) << "a runner-named process was running before the test";
    // Declared outside the block, so the folder outlives the process whose program file lies in
    // it.
    TemporaryFolder folder;
    {
        // The space in the folder's name and the changing temporary path show that only the file
        // name decides.
        BackgroundProgram process(idle_program_named(folder.path() / L"some folder", GetParam().file_name));
        const auto running = is_runner_process_running();
        ASSERT_TRUE(running.has_value()) << running.error();
        EXPECT_EQ(*running, GetParam().is_runner);
    }
    // The process went with the block above, so the answer must be back to false, which the next
    // case relies on too.
    EXPECT_EQ(is_runner_process_running(), false);
}

// Besides letter case, the cases hold a runner's name at the start (larp.exe.bak) and at the end
// (mylarp.exe) of a longer one, so matching a part of the name would fail. The game's own
// executable is no runner either.
INSTANTIATE_TEST_SUITE_P(Names, RunningRunner,
                         ::testing::Values(ProcessCase{L"larp.exe", true}, ProcessCase{L"VICTORY.EXE", true},
                                           ProcessCase{L"Foxhound.exe", true}, ProcessCase{L"MiniXS.exe", true},
                                           ProcessCase{L"larp.exe.bak", false}, ProcessCase{L"mylarp.exe", false},
                                           ProcessCase{L"game_scarlett_master.exe", false}),
                         [](const auto& param_info) {
                             // Test names may not hold dots, so only letters and digits are kept:
                             // larp.exe.bak becomes larpexebak.
                             std::string name;
                             for (wchar_t c : param_info.param.file_name)
                                 if (std::iswalnum(c)) name.push_back(static_cast<char>(c));
                             return name;
                         });

}  // namespace
}  // namespace zelk
