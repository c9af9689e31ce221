// INSTALL ONLY with a download of zelk.dll that the release site stand-in
// serves slowly and holds back at exactly half: the window shows a bar and
// the figures under the busy line while it is held, and neither once the
// download has ended, whether it then went on or broke off. The shots stay
// in build/tests/window-shots as download-<case>-during and -after.
#include "gui/layout/card_layout.h"
#include "launcher_on_screen.h"
#include "zelk/testing/build_layout.h"
#include "zelk/testing/release_site_stand_in.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace zelk::testing {
namespace {

using namespace std::chrono_literals;

const Colour cyan = window_colours::cyan;

// The bar along its middle row, from its left end: how long the track is,
// and which part of it is filled in cyan ([fill_left, fill_right), pixels
// from the track's left end).
struct ShownBar {
    int track = 0;
    int fill_left = -1;
    int fill_right = -1;
    [[nodiscard]] int fill() const { return fill_left < 0 ? 0 : fill_right - fill_left; }
};

gui::Rect bar_band() {
    const gui::Rect box = message_box_area();
    return {box.left + 8, box.top + 25, box.right - 8, box.top + 25 + 4};  // 4 high
}

ShownBar shown_bar(const WindowShot& shot) {
    const gui::Rect band = bar_band();
    const int middle = static_cast<int>(band.top) + 2;
    const int above = static_cast<int>(band.top) - 1;  // the box's own fill, for comparison
    const int start = static_cast<int>(band.left) + 2;  // past the rounded end
    ShownBar bar;
    for (int x = start; x < static_cast<int>(band.right); ++x) {
        const Colour pixel = shot.at(x, middle);
        const bool filled = colour_distance(pixel, cyan) <= 40;
        // The track: the box's fill with cyan laid over it.
        if (!filled && pixel.g < shot.at(x, above).g + 20) break;
        if (filled) {
            if (bar.fill_left < 0) bar.fill_left = x - start;
            bar.fill_right = x - start + 1;
        }
        bar.track = x - start + 1;
    }
    return bar;
}

std::string described(const ShownBar& bar) {
    return fmt::format("a track of {} px filled from {} to {}", bar.track, bar.fill_left, bar.fill_right);
}

// Pixels of the figures' muted text, right of the track around the bar's
// height. Small text is mostly edge, so a pixel counts by the muted
// colour's character, which no other text in the box has when blended
// over the box's dark fill: redder than green, bluer than red, and bright.
int figures_pixels(const WindowShot& shot, const ShownBar& bar) {
    const gui::Rect band = bar_band();
    int found = 0;
    for (int y = static_cast<int>(band.top) - 8; y < static_cast<int>(band.bottom) + 8; ++y)
        for (int x = static_cast<int>(band.left) + bar.track + 6; x < static_cast<int>(band.right) + 8; ++x) {
            const Colour pixel = shot.at(x, y);
            if (pixel.r >= 100 && pixel.r > pixel.g + 5 && pixel.b > pixel.r) ++found;
        }
    return found;
}

struct DownloadCase {
    const char* name;
    std::string scenario;
    bool has_length;
    bool completes;
};

class DownloadOnScreen : public ReleaseSiteTest,
                         public LauncherOnScreen,
                         public ::testing::WithParamInterface<DownloadCase> {
protected:
    void SetUp() override {
        ReleaseSiteTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        pc.use_launcher_build(test_launcher_folder());
    }
};

TEST_P(DownloadOnScreen, ShowsABarAndTheFiguresWhileItRunsAndNeitherAfter) {
    const DownloadCase& download = GetParam();
    const std::string account = account_for(download.scenario);
    auto environment = test_build_environment(account);
    environment[L"ZELK_LAUNCHER_TEST_PRESS"] = L"install";
    // The download is held while the test looks at it: no time limit of a
    // request may end it meanwhile.
    environment[L"ZELK_TEST_REQUEST_SECONDS"] = L"600";
    start(environment);
    ASSERT_TRUE(wait_until_held(account, 180s)) << "the download did not reach its half; the launcher " << ended_text();

    // Half of it is in: a bar filled to half, or a piece that slides on it
    // without claiming a part, and the figures beside it.
    const std::string during = fmt::format("download-{}-during", download.name);
    const auto shows_half = [&](const WindowShot& shot) {
        const ShownBar bar = shown_bar(shot);
        if (bar.track < 200) return false;
        if (!download.has_length) return bar.fill() > 0;
        return bar.fill_left == 0 && std::abs(bar.fill() - bar.track / 2) <= bar.track / 25;
    };
    const WindowShot held = shot_until(during, shows_half, 90s);
    const ShownBar bar = shown_bar(held);
    ASSERT_TRUE(shows_half(held)) << described(bar) << held.where();
    EXPECT_GE(figures_pixels(held, bar), 15) << "no figures beside the bar" << held.where();
    if (!download.has_length) {
        EXPECT_NEAR(bar.fill(), 0.3 * bar.track, 0.05 * bar.track) << described(bar) << held.where();
        const WindowShot later = shot_until(
            during + "-later", [&](const WindowShot& shot) { return shown_bar(shot).fill_left != bar.fill_left; }, 30s);
        EXPECT_NE(shown_bar(later).fill_left, bar.fill_left) << "the piece does not move" << later.where();
    }

    // Let go: the download goes on to its end or breaks off; the result
    // shows as it does without a download bar, and the bar has gone.
    let_go(account);
    // (A shot may catch the window between two frames: it counts once the
    // busy line has gone too.)
    const Colour result = download.completes ? window_colours::ok_green : window_colours::error_red;
    const Colour busy = window_colours::amber;
    const WindowShot after = shot_until(
        fmt::format("download-{}-after", download.name),
        [&](const WindowShot& shot) {
            return shot.count(message_box_area(), result) >= 30 && shot.count(message_box_area(), busy) == 0;
        },
        120s);
    ASSERT_GE(after.count(message_box_area(), result), 30) << "no result message" << after.where();
    EXPECT_EQ(after.count(message_box_area(), busy), 0) << "the busy line is still there" << after.where();
    EXPECT_EQ(after.count(bar_band(), cyan, 40), 0) << "the bar is still there" << after.where();
    EXPECT_EQ(figures_pixels(after, {}), 0) << "the figures are still there" << after.where();

    const auto module = pc.launcher_folder() / L"mods" / L"zelk.dll";
    if (download.completes) {
        EXPECT_EQ(read_file(module), served(download.scenario, "zelk.dll"));
    } else {
        EXPECT_FALSE(std::filesystem::exists(module));
    }
    EXPECT_TRUE(launcher->running()) << "INSTALL ONLY closed the window";
}

INSTANTIATE_TEST_SUITE_P(Downloads, DownloadOnScreen,
                         ::testing::Values(DownloadCase{"with-length", "slow-held", true, true},
                                           DownloadCase{"without-length", "slow-chunked-held", false, true},
                                           DownloadCase{"broken-off", "slow-cut-held", true, false}),
                         [](const auto& param_info) {
                             std::string name = param_info.param.name;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
}  // namespace zelk::testing
