// PLAY all the way, seen on screen: the test build of the launcher installs
// from the release site stand-in on a fresh fake PC, starts the runner
// stand-in (which records its start) with a game that only waits, shows its
// success message and closes its window by itself.
#include "playing_on_screen.h"

#include <gtest/gtest.h>

namespace zelk::testing {
namespace {

using namespace std::chrono_literals;

using PlayToTheEnd = PlayingOnScreen;

TEST_F(PlayToTheEnd, InstallsStartsTheRunnerSaysSoAndClosesTheWindowAboutSixSecondsLater) {
    auto environment = test_build_environment(account_for("newer"));
    environment[L"ZELK_LAUNCHER_TEST_PRESS"] = L"play";
    start(environment);

    const auto starts = wait_for_runner_starts(pc.local_app_data(), 1, 90s);
    ASSERT_EQ(starts.size(), 1u) << "the runner was not started; the launcher " << ended_text();
    const nlohmann::json& started = starts[0];
    EXPECT_EQ(started["program"], utf8_of(runner));
    EXPECT_EQ(started["arguments"], (nlohmann::json{"run", utf8_of(game), "--execute"}));
    const auto mods = pc.launcher_folder() / L"mods";
    EXPECT_EQ(started["environment"].value("LARP_MODS", ""), utf8_of(mods));
    EXPECT_EQ(started["environment"].value("ZELK_CLIENT_DLL", ""), utf8_of(mods / L"zelk.dll"));
    EXPECT_TRUE(std::filesystem::exists(mods / L"zelk.dll"));
    EXPECT_TRUE(std::filesystem::exists(mods / L"zelk_host.dll"));

    // "The game is starting. Press F8 in game for Zelk." in green, then the
    // window goes by itself.
    const Colour green = window_colours::ok_green;
    const WindowShot done = shot_until(
        "play-to-the-end", [&](const WindowShot& taken) { return taken.count(message_box_area(), green) >= 30; }, 60s);
    ASSERT_GE(done.count(message_box_area(), green), 30) << "no success message" << done.where();
    // Then it closes by itself, with nobody asking. When (6 s after the
    // message) is the window's own rule, tested where no screenshot's moment
    // blurs it (ActionResults); the limit here is one only a hang reaches.
    const auto result = launcher->wait(90s);
    ASSERT_TRUE(result) << "the window did not close by itself" << done.where();
    EXPECT_EQ(result->exit_code, 0u);
    EXPECT_FALSE(find_launcher_window());
}

}  // namespace
}  // namespace zelk::testing
