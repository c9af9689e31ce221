// The built zelk_host.dll's two constant exports, called in a process of its
// own (host_exports_probe.exe): loading the DLL starts the host thread, which
// must not run inside the test program.
#include "title_run.h"

#include "zelk/platform/windows_text.h"
#include "zelk/testing/build_layout.h"
#include "zelk/testing/program_run.h"
#include "zelk/testing/temporary_folder.h"
#include "zelk/text/path_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zelk::host::testing {
namespace {

using ::testing::ElementsAre;
using zelk::text::utf8_of_path;

TEST(HostExports, AnswerTheOfferedApiVersionAndTableSize) {
    const zelk::testing::TemporaryFolder folder;
    const auto host = zelk::testing::products_folder() / L"zelk_host.dll";
    const auto log = folder.path() / L"zelk-host.log";
    // No client where the host is told to look: its start-up ends before it
    // hooks anything, and its log goes to the test's own folder.
    const auto missing_client = folder.path() / L"none" / L"zelk.dll";
    const auto result = zelk::testing::run_program(
        {.program = zelk::testing::tests_folder() / L"host_exports_probe.exe",
         .arguments = {host.native()},
         .environment_changes = {{L"ZELK_HOST_LOG", log.native()}, {L"ZELK_CLIENT_DLL", missing_client.native()}}});
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0u) << result.standard_output;
    EXPECT_EQ(result.standard_output, "zelk_host_abi_version 4\nzelk_host_api_size 184\n");
    EXPECT_EQ(result.standard_error, "");

    // The host thread that loading started ran, and stopped where it was meant to.
    std::vector<std::string> messages;
    for (const auto& line : read_host_log(log)) messages.push_back(line.level + " " + line.target + ": " + line.message);
    EXPECT_THAT(messages,
                ElementsAre(" INFO zelk_host::host: host: Zelk mod API bridge (Neo/stock DLL loaders) version=4 size=184",
                            " INFO zelk_host::host: host: DLL loaded; locating Zelk client module=" + utf8_of_path(host),
                            "ERROR zelk_host::host: host: not installed: ZELK_CLIENT_DLL must name an existing "
                            "absolute zelk.dll path: " +
                                platform::utf8_from_wide(missing_client.native())));
}

}  // namespace
}  // namespace zelk::host::testing
