// The window at its smallest, 900 x 600 inside, with the longest texts it
// shows: a row of the longest kind name beside the widest pill, second lines
// as long as a path and a label make them, a scroll bar beside the rows,
// and the big buttons at their narrowest. Nothing may run into anything
// else. The shot stays in build/tests/window-shots as minimum-size.png.
#include "gui/layout/card_layout.h"
#include "launcher_on_screen.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

namespace zelk::testing {
namespace {

using namespace std::chrono_literals;
using gui::Rect;

constexpr int minimum_width = 900, minimum_height = 600;

class WindowAtItsMinimumSize : public ::testing::Test, public LauncherOnScreen {
protected:
    // Beside the three runners of the fixture, next to the launcher's
    // folder: a larp that cannot load mods, under a path long enough to be
    // shortened, found under the longest label. Four rows need the list's
    // scroll bar.
    WindowAtItsMinimumSize() {
        pc.add_runner(pc.launcher_folder().parent_path() /
                          L"A runner folder whose name is long enough to be shortened\\larp.exe",
                      {}, scanned_program_size);
    }

    // Asks for a window far smaller than allowed; what it gets is its
    // minimum size.
    void shrink() { reshape(0, 0, 200, 150, SWP_NOMOVE); }
};

// The right end of the chosen row: its accent outline, on its middle line.
int chosen_row_right(const WindowShot& shot, const Rect& content, float top) {
    const Colour accent = window_colours::accent;
    const int y = static_cast<int>(top + 25);
    for (int x = static_cast<int>(content.right); x > static_cast<int>(content.left); --x)
        if (colour_distance(shot.at(x, y), accent) <= 40) return x;
    return -1;
}

// The left end of a pill drawn in `colour` on a row's first line.
int pill_left(const WindowShot& shot, const Rect& content, int row_right, float top, Colour colour) {
    for (int x = static_cast<int>(content.left) + 12; x < row_right; ++x)
        for (int y = static_cast<int>(top + 8); y < static_cast<int>(top + 28); ++y)
            if (colour_distance(shot.at(x, y), colour) <= 30) return x;
    return -1;
}

TEST_F(WindowAtItsMinimumSize, ShowsTheLongestTextsWithoutOverlaps) {
    start();
    shrink();
    ASSERT_EQ(window.client.right - window.client.left, minimum_width);
    ASSERT_EQ(window.client.bottom - window.client.top, minimum_height);

    const auto found = shot_until(
        "minimum-size", [](const WindowShot& shot) { return !chosen_row_tops(shot).empty(); }, 60s);
    const std::vector<int> tops = chosen_row_tops(found);
    ASSERT_EQ(tops.size(), 1u) << "no runner row was chosen; the launcher " << ended_text() << found.where();
    // The window has settled at its new size once a shot shows the chosen
    // row ending inside the smaller card: waited for, not slept on.
    const Rect content = gui::card_content_rect(gui::card_rect({0, 0, minimum_width, minimum_height}));
    const auto settled = [&](const WindowShot& taken) {
        const std::vector<int> chosen = chosen_row_tops(taken);
        return !chosen.empty() && chosen_row_right(taken, content, static_cast<float>(chosen[0])) > content.left + 200;
    };
    const WindowShot shot = shot_until("minimum-size", settled, 60s);
    ASSERT_FALSE(chosen_row_tops(shot).empty()) << "no runner row was chosen" << shot.where();
    const float first_top = static_cast<float>(chosen_row_tops(shot).at(0));
    const int row_right = chosen_row_right(shot, content, first_top);
    ASSERT_GT(row_right, content.left + 200) << "no right end of the chosen row" << shot.where();

    // Second lines end inside their rows: nothing in the muted colour of
    // the paths right of the rows, over the scroll bar's gutter.
    const Colour muted = window_colours::muted;
    for (int row = 0; row < 4; ++row) {
        const float top = first_top + row * row_pitch;
        const float bottom = std::min(top + 45, first_top + list_height);
        EXPECT_EQ(shot.count({static_cast<float>(row_right + 2), top + 27, content.right, bottom}, muted, 40), 0)
            << "row " << row << "'s second line runs past the row" << shot.where();
    }

    // The fourth row's name ends left of its pill.
    const float fourth = first_top + 3 * row_pitch;
    const Colour red = window_colours::error_red;
    const int pill = pill_left(shot, content, row_right, fourth, red);
    ASSERT_GT(pill, content.left + 100) << "no \"CAN'T LOAD MODS\" pill in the fourth row" << shot.where();
    const Colour white = window_colours::white;
    EXPECT_GE(shot.count({content.left + 12, fourth + 7, static_cast<float>(pill - 4), fourth + 26}, white, 60), 30)
        << "no name in the fourth row" << shot.where();
    EXPECT_EQ(shot.count({static_cast<float>(pill - 3), fourth + 7, static_cast<float>(row_right), fourth + 26}, white, 60), 0)
        << "the fourth row's name runs into its pill" << shot.where();

    // The fourth row's name is cut: under the pointer its whole text shows,
    // below the row, where nothing else of the window is white.
    {
        const Rect below{content.left + 60, fourth + 32, content.right, fourth + 72};
        EXPECT_EQ(shot.count(below, white, 60), 0) << "white text below the rows" << shot.where();
        const PointerPutAway put_away;
        point_at(window, static_cast<int>(content.left) + 40, static_cast<int>(fourth) + 15);
        const WindowShot hovered = shot_until(
            "minimum-size-hover", [&](const WindowShot& taken) { return taken.count(below, white, 60) >= 30; }, 60s);
        EXPECT_GE(hovered.count(below, white, 60), 30) << "no whole name under the pointer" << hovered.where();
    }

    // Each big button's label keeps clear of its border: nothing of the
    // label's colour in the strips just inside the left and right borders.
    const gui::ButtonRow buttons = gui::button_row(content.left, content.right, content.bottom - 58);
    for (const auto& [rect, colour, name] :
         {std::tuple{buttons.play, window_colours::white, "PLAY"},
          std::tuple{buttons.install_only, window_colours::cyan, "INSTALL ONLY"},
          std::tuple{buttons.mods_folder, window_colours::muted, "MODS FOLDER"}}) {
        const float middle = rect.centre().y;
        const Rect inner{rect.left + 8, middle - 9, rect.right - 8, middle + 9};
        EXPECT_GE(shot.count(inner, colour, 60), 20) << "no " << name << " label" << shot.where();
        for (const Rect strip : {Rect{rect.left + 3, middle - 9, rect.left + 8, middle + 9},
                                 Rect{rect.right - 8, middle - 9, rect.right - 3, middle + 9}})
            EXPECT_EQ(shot.count(strip, colour, 60), 0)
                << name << "'s label touches its border at x " << strip.left << shot.where();
    }
}

}  // namespace
}  // namespace zelk::testing
