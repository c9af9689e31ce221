// A stopped mod as the player sees it: the stand-in title with the sample
// zelk.dll and null_ticker, which sets panel 1 and a notice and then faults
// in its third tick. Its panel goes, and a notice says it was stopped.
#include "overlay_test_content.h"
#include "title_on_screen.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace zelk::host::testing {
namespace {

using vesk::gpu::testing::at;
using vesk::gpu::testing::blue;
using vesk::gpu::testing::looks_like;
using vesk::gpu::testing::panel_background;
using vesk::gpu::testing::panel_box;
using vesk::gpu::testing::pixels_of;

TEST(StoppedModOnScreen, ItsPanelGoesAndANoticeSaysItWasStopped) {
    GameFolders folders;
    folders.add_test_mod(L"null_ticker", folders.other_mods() / L"null_ticker.dll");
    TitleOnScreen screen(folders, {});
    ASSERT_TRUE(screen.title().wait_for_message("frame: swap chain creation hooked").has_value());
    screen.show_screen();
    ASSERT_TRUE(screen.title().wait_for_message("host: installed").has_value());
    // null_ticker's panel 1 (24 columns, one row) shows before any tick.
    const auto panel = panel_box(1, 24, 1, 560, 315);
    EXPECT_TRUE(looks_like(screen.shot("stopped-mod-before").at(panel.x + 2, panel.y + 2), panel_background));
    screen.title().start_scripts();
    ASSERT_TRUE(screen.title().wait_for_message("mods: null_ticker stopped").has_value());

    // Two notices, the sample's and the one that says so: "null_ticker
    // stopped: its tick callback faulted (see the host log)", 65 columns.
    const auto notices = panel_box(2, 65, 2, 560, 315);
    // Frames come when they come: the first that shows the change.
    zelk::testing::Screenshot shot = screen.shot("stopped-mod-after");
    for (int look = 0; look < 100 && !looks_like(shot.at(notices.x + 2, notices.y + 2), panel_background); ++look)
        shot = screen.shot("stopped-mod-after");
    EXPECT_TRUE(looks_like(shot.at(notices.x + 2, notices.y + 2), panel_background))
        << at(notices.x + 2, notices.y + 2, shot.at(notices.x + 2, notices.y + 2));
    EXPECT_FALSE(looks_like(shot.at(panel.x + 2, panel.y + 2), panel_background)) << "null_ticker's panel is gone";
    // Both rows begin with a mod's name, in the names' colour.
    const int row_height = 16;
    for (int row = 0; row < 2; ++row) {
        const vesk::gpu::testing::Box name{notices.x + 8, notices.y + 6 + row * row_height, 4 * 7, row_height};
        EXPECT_GT(pixels_of(shot, name, blue), 0) << "row " << row;
    }
    screen.title().stop();
}

}  // namespace
}  // namespace zelk::host::testing
