#include "gui/backdrop.h"

#include "gui/layout/colour.h"
#include "gui/layout/text_rules.h"
#include "gui/painter.h"

namespace zelk::gui {
namespace {

void paint_sun_disc(ImDrawList& list, const Scene& scene) {
    const auto fan = sun_disc(scene);
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    constexpr int rim_points = static_cast<int>(fan.size()) - 1;
    list.PrimReserve((rim_points - 1) * 3, static_cast<int>(fan.size()));
    const auto first = static_cast<ImDrawIdx>(list._VtxCurrentIdx);
    for (const ColouredPoint& point : fan) list.PrimWriteVtx(toolkit_point(point.position), uv, toolkit_colour(point.colour));
    for (int k = 1; k < rim_points; ++k) {
        list.PrimWriteIdx(first);
        list.PrimWriteIdx(static_cast<ImDrawIdx>(first + k));
        list.PrimWriteIdx(static_cast<ImDrawIdx>(first + k + 1));
    }
}

void paint_title(ImDrawList& list, Rect window) {
    constexpr std::string_view title = "ZELK";
    const auto at = [&](float x, float y) { return Point{window.left + x, window.top + y}; };
    draw_text(list, 64, at(35, 27), {39, 206, 217, 217}, title);
    draw_text(list, 64, at(33, 25), {18, 97, 102, 102}, title);
    for (float x : {30.0f, 31.0f, 32.0f}) draw_text(list, 64, at(x, 22), palette::accent, title);
    draw_text(list, 14, at(34, 94), palette::cyan, hair_spaced("ONLINE  \u00b7  ANY RUNNER"));
}

}  // namespace

void paint_palm(ImDrawList& list, const PalmShape& palm) {
    for (const Segment& segment : palm.segments) draw_segment(list, segment);
    fill_circle(list, palm.crown.centre, palm.crown.radius, palm.crown.colour);
}

void paint_backdrop(ImDrawList& list, Rect window, float t) {
    const Scene scene = scene_of(window);
    for (const GradientBand& band : sky_bands(scene)) paint_gradient_rect(list, band.rect, band.top, band.bottom);
    for (const Star& star : stars(scene, t)) fill_circle(list, star.centre, star_radius, star.colour);
    for (const Circle& ring : sun_halo(scene)) fill_circle(list, ring.centre, ring.radius, ring.colour);
    paint_sun_disc(list, scene);
    for (const FilledRect& stripe : sun_stripes(scene)) fill_rect(list, stripe.rect, stripe.colour);
    const GradientBand ground = ground_band(scene);
    paint_gradient_rect(list, ground.rect, ground.top, ground.bottom);
    draw_segment(list, horizon_line(scene));
    for (const Segment& line : receding_grid_lines(scene, t)) draw_segment(list, line);
    for (const Segment& line : converging_grid_lines(scene)) draw_segment(list, line);
    for (const PalmShape& palm : scene_palms(scene, t)) paint_palm(list, palm);
    paint_title(list, window);
}

}  // namespace zelk::gui
