// The window maximised: it covers the whole display, so the program holds
// the overlay tests' screen too. The shot stays in
// build/tests/window-shots as maximised.png.
#include "gui/layout/card_layout.h"
#include "launcher_on_screen.h"

#include <gtest/gtest.h>

namespace zelk::testing {
namespace {

using namespace std::chrono_literals;
using gui::Rect;

class WindowMaximised : public ::testing::Test, public LauncherOnScreen {};

// Maximised, the window lays out for the whole display: the card keeps its
// 620 and its margins, the buttons sit on the card's bottom, and the
// version in its corner. With no window manager on the test display, X
// never carries a maximise out: the window is given the work area's size,
// as a maximise gives it.
TEST_F(WindowMaximised, KeepsTheCardAndItsCornerInPlace) {
    start();
    RECT work{};
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    reshape(work.left, work.top, work.right - work.left, work.bottom - work.top, 0);
    const int screen_width = ::GetSystemMetrics(SM_CXSCREEN);
    const float width = static_cast<float>(window.client.right - window.client.left);
    const float height = static_cast<float>(window.client.bottom - window.client.top);
    ASSERT_GT(width, client_width) << "not maximised";
    EXPECT_LE(width, screen_width);
    const Rect card = gui::card_rect({0, 0, width, height});
    EXPECT_FLOAT_EQ(card.width(), 620);
    const Rect wide = gui::card_content_rect(card);
    const gui::ButtonRow buttons = gui::button_row(wide.left, wide.right, wide.bottom - 58);
    const auto play_shows = [&](const WindowShot& shot) {
        return colour_distance(shot.at(gui::Point{buttons.play.left + 14, buttons.play.bottom - 8}), {228, 36, 133}) <= 6;
    };
    const WindowShot shot = shot_until("maximised", play_shows, 60s);
    EXPECT_TRUE(play_shows(shot)) << "PLAY is not on the card's bottom" << shot.where();
    // The version's muted text ends at the contents' right, in the margin
    // under them, and nothing of it lies left of the middle of the card.
    const Colour muted = window_colours::muted;
    EXPECT_GE(shot.count({wide.centre().x, wide.bottom + 3, wide.right, wide.bottom + 15}, muted, 50), 20)
        << "no version in the card's corner" << shot.where();
    EXPECT_EQ(shot.count({wide.left, wide.bottom + 3, wide.centre().x - 60, wide.bottom + 15}, muted, 50), 0)
        << shot.where();
    EXPECT_EQ(shot.count({wide.right + 2, wide.bottom + 3, card.right + 20, wide.bottom + 15}, muted, 50), 0)
        << "the corner text runs past the contents" << shot.where();
}

}  // namespace
}  // namespace zelk::testing
