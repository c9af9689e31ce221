// A release made by tools/publish-release, as players get it: the release
// site stand-in serves the sample zelk.dll as build 9 the way the tool
// published it (scenario "published"), and the test build of the launcher
// installs it from there on a fake PC.
#include "zelk/testing/build_layout.h"
#include "zelk/testing/fake_pc.h"
#include "zelk/testing/release_site_stand_in.h"
#include "zelk/testing/runner_stand_ins.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

using testing::read_file;

class PublishedRelease : public testing::ReleaseSiteTest {};

TEST_F(PublishedRelease, InstallsWithTheTestBuild) {
    testing::FakePc pc;
    pc.use_launcher_build(testing::test_launcher_folder());
    const auto runner = testing::runner_stand_in_at(pc.path_of(L"Games\\LarpCity") / L"larp.exe", {"LARP_NO_MODS"});
    testing::title_stand_in_in(runner.parent_path());

    const auto result = pc.run_launcher({.arguments = {L"--install-only", L"--runner", runner.native()},
                                         .environment = test_build_environment(account_for("published")),
                                         .through_batch_file = true});
    ASSERT_EQ(result.exit_code, 0u) << result.standard_output << result.standard_error;
    EXPECT_NE(result.standard_output.find("Zelk build 9 verified and ready.\n"), std::string::npos)
        << result.standard_output;
    const auto mods = runner.parent_path() / L"mods";
    const std::string published = served("published", "zelk.dll");
    EXPECT_EQ(read_file(mods / L"zelk.dll"), published);
    EXPECT_EQ(read_file(mods / L".zelk-launcher-state.json"), testing::verified_state_text(9, published));
}

}  // namespace
}  // namespace zelk
