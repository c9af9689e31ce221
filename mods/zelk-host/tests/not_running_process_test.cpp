// The host's start-up ends "not installed" in a title that presents: the
// notice that Zelk is not running is drawn into its frames, and the
// runner's console still answers. Before the mods runtime follows the
// control file the host answers it (help as ever, anything else with why);
// once the runtime does, its interpreter answers, also when the start-up
// fails after that.
#include "title_run.h"

#include "zelk/platform/windows_text.h"
#include "zelk/testing/temporary_folder.h"
#include "zelk/text/path_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cctype>
#include <functional>

namespace zelk::host::testing {
namespace {

using ::testing::ElementsAreArray;

struct NotRunningCase {
    const char* what;
    // Changes the game folders and the run so that the start-up fails;
    // gives the reason the host logs.
    std::function<std::string(GameFolders&, TitleRun&)> arrange;
    // What `list` answers: the runtime's interpreter, or the host.
    std::function<std::vector<std::string>(const std::string& reason)> list_answer;
};

class ZelkNotRunning : public ::testing::TestWithParam<NotRunningCase> {};

TEST_P(ZelkNotRunning, IsShownInTheFramesAndTheConsoleStillAnswers) {
    GameFolders folders;
    auto run = started_as_runner(folders);
    const std::string reason = GetParam().arrange(folders, run);
    RunningTitle title(folders, run);
    ASSERT_TRUE(title.wait_for_message("host: not installed: " + reason).has_value());
    // Two rows in the title's next frames: the reason, and the log.
    ASSERT_TRUE(title.wait_for_message("overlay: 2 notices shown, 2 rows").has_value());

    const auto help = title.ask("c1", "help", 13);
    ASSERT_EQ(help.size(), 13u);
    EXPECT_EQ(help.front(), "control c1 | mod list                       the mods loaded, their ticks and commands");
    EXPECT_EQ(help.back(), "control c1 | mod <command> [args]           a command a mod added (list shows them)");
    const auto expected_list = GetParam().list_answer(reason);
    EXPECT_THAT(title.ask("c2", "list", expected_list.size()), ElementsAreArray(expected_list));

    const auto result = title.stop();
    EXPECT_EQ(count_messages(result.host_log, "host: installed"), 0u);
    EXPECT_EQ(result.program.exit_code, 0u);
}

std::vector<std::string> host_answers(const std::string& reason) {
    return {"control c2 error: Zelk is not running: " + reason};
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ZelkNotRunning,
    ::testing::Values(
        NotRunningCase{"another title build",
                       [](GameFolders& folders, TitleRun&) {
                           // One byte changed: it runs as before, with another digest.
                           std::string bytes = zelk::testing::read_file(folders.title());
                           bytes[bytes.find("change a byte here")] = 'C';
                           std::filesystem::remove(folders.title());
                           zelk::testing::write_file(folders.title(), bytes);
                           return fmt::format("unsupported title build (BLAKE3 {}); no title hooks were installed",
                                              blake3_of_file(folders.title()));
                       },
                       host_answers},
        NotRunningCase{"the title's file not read",
                       [](GameFolders& folders, TitleRun& run) {
                           run.environment[L"LARP_GAME_EXE"] = (folders.game_folder() / L"missing.exe").native();
                           return "the title's file is not read: " + platform::windows_error_text(ERROR_FILE_NOT_FOUND);
                       },
                       host_answers},
        NotRunningCase{"a client without ticks",
                       [](GameFolders& folders, TitleRun&) {
                           folders.add_test_mod(L"commands_only", folders.mods_folder() / L"zelk.dll");
                           return std::string("Zelk's entry point registered no script ticks; client initialization "
                                              "failed (see preceding log lines)");
                       },
                       [](const std::string&) {
                           return std::vector<std::string>{"control c2 ok: 1 mods; tick 0",
                                                           "control c2 | zelk: 0 ticks, commands [ping]"};
                       }}),
    [](const ::testing::TestParamInfo<NotRunningCase>& failure) {
        std::string name = failure.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

}  // namespace
}  // namespace zelk::host::testing
