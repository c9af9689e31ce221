// Painting the window's shapes and texts on a Dear ImGui draw list. Colours
// arrive premultiplied and are handed to the toolkit, which blends straight
// alpha, through the exact conversion of straight_from_premultiplied.
#pragma once

#include "gui/layout/shapes.h"
#include "gui/layout/text_fitting.h"

#include <imgui.h>

#include <string_view>

namespace zelk::gui {

ImU32 toolkit_colour(Rgba colour);
inline ImVec2 toolkit_point(Point point) { return {point.x, point.y}; }
inline Rect rect_of(const ImVec2& min, const ImVec2& max) { return {min.x, min.y, max.x, max.y}; }

void fill_rect(ImDrawList& list, Rect rect, Rgba colour, float corner_radius = 0);
// An outline whose outer edge is the rectangle's edge.
void outline_inside(ImDrawList& list, Rect rect, Rgba colour, float corner_radius, float thickness);
// An outline centred on the rectangle's edge.
void outline_centred(ImDrawList& list, Rect rect, Rgba colour, float corner_radius, float thickness);
// Corner radii in the order top-left, top-right, bottom-right, bottom-left.
void fill_rect_with_corners(ImDrawList& list, Rect rect, Rgba colour, float top_left, float top_right,
                            float bottom_right, float bottom_left);
void fill_circle(ImDrawList& list, Point centre, float radius, Rgba colour);
void draw_segment(ImDrawList& list, const Segment& segment);
// Two triangles (0, 1, 2) and (0, 2, 3) over the corners from the top left.
void paint_gradient_rect(ImDrawList& list, Rect rect, Rgba top, Rgba bottom);

// Text in the window's font at the given size, anchored top-left; with a
// clip rectangle, whatever falls outside it is not drawn, down to parts of
// a letter.
void draw_text(ImDrawList& list, float size, Point position, Rgba colour, std::string_view text);
void draw_text(ImDrawList& list, float size, Point position, Rgba colour, std::string_view text, Rect clip);
Point text_size(float size, std::string_view text);
// Widths of texts drawn at that size, for fitting them.
MeasureText text_widths_at(float size);

}  // namespace zelk::gui
