// The animated sunset behind the card, as plain shapes: everything depends
// only on the window rectangle and the time t in seconds.
#pragma once

#include "gui/layout/shapes.h"

#include <array>
#include <vector>

namespace zelk::gui {

// The derived values every part of the scene uses.
struct Scene {
    Rect window;
    float sky_height = 0;  // 0.7 of the height
    float horizon = 0;     // y of the horizon line
    Point sun_centre;      // 80 % across, 34 above the horizon
    float sun_radius = 0;  // 0.24 of the height
};
Scene scene_of(Rect window);

// The sky at relative height s: 0 at the top, 1 at the horizon.
Rgba sky_colour(float s);

struct GradientBand {
    Rect rect;
    Rgba top;
    Rgba bottom;
    bool operator==(const GradientBand&) const = default;
};
// 24 bands from the top to the horizon, each overlapping the next by half a
// pixel.
std::array<GradientBand, 24> sky_bands(const Scene& scene);
GradientBand ground_band(const Scene& scene);

struct Star {
    Point centre;
    Rgba colour;
};
inline constexpr float star_radius = 1.1f;
// 70 stars from a fixed xorshift sequence: fixed places, twinkling with t.
std::array<Star, 70> stars(const Scene& scene, float t);

struct Circle {
    Point centre;
    float radius = 0;
    Rgba colour;
};
// The eight soft rings of the sun's glow, largest first.
std::array<Circle, 8> sun_halo(const Scene& scene);

struct ColouredPoint {
    Point position;
    Rgba colour;
};
// The sun's triangle fan: the centre, then 97 rim points (the last closes
// the circle); rim points below the horizon sit on it.
std::array<ColouredPoint, 98> sun_disc(const Scene& scene);

struct FilledRect {
    Rect rect;
    Rgba colour;
    bool operator==(const FilledRect&) const = default;
};
// The sky-coloured stripes across the lower sun, thicker and closer towards
// the horizon.
std::vector<FilledRect> sun_stripes(const Scene& scene);

Segment horizon_line(const Scene& scene);
// 14 lines that crowd towards the horizon and move down, wrapping every
// 1/0.35 s.
std::array<Segment, 14> receding_grid_lines(const Scene& scene, float t);
// 37 lines from the horizon fanning out towards the viewer, centred on the sun.
std::array<Segment, 37> converging_grid_lines(const Scene& scene);

struct PalmShape {
    std::vector<Segment> segments;  // trunk, ring marks, fronds, leaflets, in drawing order
    Circle crown;
};
PalmShape palm_shape(Point base, float size, float lean, float time);
// The two palms of the scene, right one first.
std::array<PalmShape, 2> scene_palms(const Scene& scene, float t);

}  // namespace zelk::gui
