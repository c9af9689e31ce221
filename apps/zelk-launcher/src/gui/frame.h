// One frame of the window: take in what the workers sent, paint the
// backdrop and the card, and lay out the card's contents.
#pragma once

#include "gui/card_contents.h"
#include "gui/launcher_window.h"

namespace zelk::gui {

// Seconds since the window started, for the animation.
float animation_time(const LauncherWindow& window, Clock::time_point now);

// Between the toolkit's NewFrame and Render. True when the window should
// close now (the delay after a successful PLAY has passed).
bool draw_frame(LauncherWindow& window, Rect window_rect, Clock::time_point now, const PickProgram& pick);

// Frame steps 5 to 7 alone: what is painted for a given state and time.
void paint_window(LauncherWindow& window, Rect window_rect, float t, const PickProgram& pick);

}  // namespace zelk::gui
