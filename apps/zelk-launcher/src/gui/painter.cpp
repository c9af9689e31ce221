#include "gui/painter.h"

#include "gui/fonts.h"
#include "gui/layout/colour.h"

#include <cfloat>
#include <numbers>

namespace zelk::gui {

ImU32 toolkit_colour(Rgba colour) {
    const Rgba straight = straight_from_premultiplied(colour);
    return IM_COL32(straight.r, straight.g, straight.b, straight.a);
}

void fill_rect(ImDrawList& list, Rect rect, Rgba colour, float corner_radius) {
    list.AddRectFilled({rect.left, rect.top}, {rect.right, rect.bottom}, toolkit_colour(colour), corner_radius);
}

void outline_inside(ImDrawList& list, Rect rect, Rgba colour, float corner_radius, float thickness) {
    const float half = thickness / 2;
    const Rect path = rect.shrunk(half);
    list.AddRect({path.left, path.top}, {path.right, path.bottom}, toolkit_colour(colour),
                 corner_radius > half ? corner_radius - half : 0, 0, thickness);
}

void outline_centred(ImDrawList& list, Rect rect, Rgba colour, float corner_radius, float thickness) {
    list.AddRect({rect.left, rect.top}, {rect.right, rect.bottom}, toolkit_colour(colour), corner_radius, 0,
                 thickness);
}

void fill_rect_with_corners(ImDrawList& list, Rect rect, Rgba colour, float top_left, float top_right,
                            float bottom_right, float bottom_left) {
    constexpr float pi = std::numbers::pi_v<float>;
    list.PathClear();
    list.PathArcTo({rect.left + top_left, rect.top + top_left}, top_left, pi, 1.5f * pi);
    list.PathArcTo({rect.right - top_right, rect.top + top_right}, top_right, 1.5f * pi, 2 * pi);
    list.PathArcTo({rect.right - bottom_right, rect.bottom - bottom_right}, bottom_right, 0, 0.5f * pi);
    list.PathArcTo({rect.left + bottom_left, rect.bottom - bottom_left}, bottom_left, 0.5f * pi, pi);
    list.PathFillConvex(toolkit_colour(colour));
}

void fill_circle(ImDrawList& list, Point centre, float radius, Rgba colour) {
    list.AddCircleFilled(toolkit_point(centre), radius, toolkit_colour(colour));
}

void draw_segment(ImDrawList& list, const Segment& segment) {
    list.AddLine(toolkit_point(segment.from), toolkit_point(segment.to), toolkit_colour(segment.colour), segment.width);
}

void paint_gradient_rect(ImDrawList& list, Rect rect, Rgba top, Rgba bottom) {
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    const ImU32 top_colour = toolkit_colour(top), bottom_colour = toolkit_colour(bottom);
    list.PrimReserve(6, 4);
    const auto first = static_cast<ImDrawIdx>(list._VtxCurrentIdx);
    list.PrimWriteVtx({rect.left, rect.top}, uv, top_colour);
    list.PrimWriteVtx({rect.right, rect.top}, uv, top_colour);
    list.PrimWriteVtx({rect.right, rect.bottom}, uv, bottom_colour);
    list.PrimWriteVtx({rect.left, rect.bottom}, uv, bottom_colour);
    for (int index : {0, 1, 2, 0, 2, 3}) list.PrimWriteIdx(static_cast<ImDrawIdx>(first + index));
}

void draw_text(ImDrawList& list, float size, Point position, Rgba colour, std::string_view text) {
    list.AddText(font_for_size(size), size, toolkit_point(position), toolkit_colour(colour), text.data(),
                 text.data() + text.size());
}

void draw_text(ImDrawList& list, float size, Point position, Rgba colour, std::string_view text, Rect clip) {
    const ImVec4 clip_rect{clip.left, clip.top, clip.right, clip.bottom};
    list.AddText(font_for_size(size), size, toolkit_point(position), toolkit_colour(colour), text.data(),
                 text.data() + text.size(), 0, &clip_rect);
}

Point text_size(float size, std::string_view text) {
    const ImVec2 measured = font_for_size(size)->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size());
    return {measured.x, measured.y};
}

MeasureText text_widths_at(float size) {
    return [size](std::string_view text) { return text_size(size, text).x; };
}

}  // namespace zelk::gui
