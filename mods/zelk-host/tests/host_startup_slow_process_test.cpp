// The five-minute limit of the image wait, in a real game process whose
// title never completes its code. A program of its own: it runs for more
// than five minutes.
#include "title_run.h"

#include <gtest/gtest.h>

namespace zelk::host::testing {
namespace {

TEST(HostStartupSlow, GivesUpWhenTheImageIsNotReadyWithinFiveMinutes) {
    GameFolders folders;
    TitleRun run{.program = folders.title(), .environment = folders.runner_environment(), .time_limit_seconds = 330};
    run.environment[L"ZELK_STAND_IN_TLS_PATCH_DELAY_MS"] = L"3600000";
    const auto result = run_title(folders, run);
    ASSERT_GE(result.host_log.size(), 5u);
    EXPECT_EQ(result.startup_messages().back(),
              "ERROR zelk_host::host: host: not installed: the executable title image and TLS patches were not ready "
              "within five minutes");
    const auto startup = result.startup_lines();
    const auto waited = startup.back().time_us - startup[startup.size() - 2].time_us;
    EXPECT_GE(waited, 300'000'000);
    EXPECT_LE(waited, 310'000'000);
    EXPECT_EQ(result.larp_mods_at_exit(), nullptr);
}

}  // namespace
}  // namespace zelk::host::testing
