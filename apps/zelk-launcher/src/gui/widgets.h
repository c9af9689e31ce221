// The painting routines and controls the window's panels share.
#pragma once

#include "gui/layout/shapes.h"

#include <imgui.h>

#include <string_view>

namespace zelk::gui {

// Six soft outlines around a rectangle, fading outwards.
void paint_halo(ImDrawList& list, Rect rect, float corner_radius, Rgba colour, float intensity);

// The big custom button; `t` drives the primary button's pulse. True when
// clicked (pointer or keyboard activation), never when disabled.
bool zelk_button(Rect rect, std::string_view label, Rgba colour, bool primary, bool enabled, float t);

// The toolkit's ordinary button in the window's small-button look.
bool small_button(std::string_view text);
// Its width, for placing it from the right.
float small_button_width(std::string_view text);

// An ordinary wrapping text label.
void label(std::string_view text, float size, Rgba colour);

// Under the pointer: the whole of a text the window shows cut, and below it
// what a click on it does, when it does something.
void whole_text_tooltip(std::string_view whole, bool click_shows_it);
inline constexpr std::string_view click_to_show_hint = "Click to show it in Explorer.";

}  // namespace zelk::gui
