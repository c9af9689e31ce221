#include "gui/layout/backdrop_geometry.h"

#include "gui/layout/colour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace zelk::gui {
namespace {

std::uint8_t rounded_channel(float value) {
    return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0f, 255.0f));
}

float lerp(float a, float b, float u) { return a + (b - a) * u; }
Point lerp(Point a, Point b, float u) { return {lerp(a.x, b.x, u), lerp(a.y, b.y, u)}; }

constexpr Rgba palm_colour{9, 0, 20, 255};

}  // namespace

Scene scene_of(Rect window) {
    Scene scene;
    scene.window = window;
    scene.sky_height = 0.7f * window.height();
    scene.horizon = window.top + scene.sky_height;
    scene.sun_centre = {window.left + 0.8f * window.width(), scene.horizon - 34};
    scene.sun_radius = 0.24f * window.height();
    return scene;
}

Rgba sky_colour(float s) {
    float r, g, b;
    if (s < 0.45f) {
        const float u = std::clamp(s / 0.45f, 0.0f, 1.0f);
        r = 18 + 43 * u, g = 3 + 7 * u, b = 36 + 56 * u;
    } else if (s < 0.8f) {
        const float u = std::clamp((s - 0.45f) / 0.35f, 0.0f, 1.0f);
        r = 61 + 102 * u, g = 10 + 15 * u, b = 92 - u;
    } else {
        const float u = std::clamp((s - 0.8f) / 0.2f, 0.0f, 1.0f);
        r = 163 + 92 * u, g = 25 + 97 * u, b = 91 - 2 * u;
    }
    return {rounded_channel(r), rounded_channel(g), rounded_channel(b), 255};
}

std::array<GradientBand, 24> sky_bands(const Scene& scene) {
    std::array<GradientBand, 24> bands;
    const Rect& w = scene.window;
    for (int i = 0; i < 24; ++i) {
        const float from = static_cast<float>(i) / 24, to = static_cast<float>(i + 1) / 24;
        bands[i] = {{w.left, w.top + scene.sky_height * from, w.right, w.top + scene.sky_height * to + 0.5f},
                    sky_colour(from),
                    sky_colour(to)};
    }
    return bands;
}

GradientBand ground_band(const Scene& scene) {
    return {{scene.window.left, scene.horizon, scene.window.right, scene.window.bottom},
            {42, 5, 61, 255},
            {12, 1, 28, 255}};
}

std::array<Star, 70> stars(const Scene& scene, float t) {
    std::uint32_t state = 0x9E3779B9u;
    const auto draw = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 4294967296.0;
    };
    std::array<Star, 70> result;
    const Rect& w = scene.window;
    for (auto& star : result) {
        const double a = draw(), b = draw(), c = draw();
        star.centre = {w.left + static_cast<float>(a) * w.width(),
                       w.top + static_cast<float>(b) * 0.42f * scene.sky_height};
        const float brightness =
            std::sin(static_cast<float>(c) * 2 * std::numbers::pi_v<float> + 1.7f * t) * 0.35f + 0.35f;
        const std::uint8_t grey = channel_from(brightness * 255);
        star.colour = {grey, grey, grey, grey};
    }
    return result;
}

std::array<Circle, 8> sun_halo(const Scene& scene) {
    std::array<Circle, 8> rings;
    for (int i = 8; i >= 1; --i) {
        rings[8 - i] = {scene.sun_centre, scene.sun_radius + 9.0f * static_cast<float>(i), {9, 2, 5, 9}};
    }
    return rings;
}

std::array<ColouredPoint, 98> sun_disc(const Scene& scene) {
    std::array<ColouredPoint, 98> fan;
    const Point centre = scene.sun_centre;
    const float radius = scene.sun_radius;
    fan[0] = {centre, {255, 143, 115, 255}};
    for (int k = 0; k <= 96; ++k) {
        const float angle = static_cast<float>(k) / 96 * 2 * std::numbers::pi_v<float>;
        const float x = centre.x + std::cos(angle) * radius;
        const float y = std::min(centre.y + std::sin(angle) * radius, scene.horizon);
        const float q = radius > 0 ? std::clamp((y - (centre.y - radius)) / (2 * radius), 0.0f, 1.0f) : 0.0f;
        fan[k + 1] = {{x, y}, {255, rounded_channel(224 - 163 * q), rounded_channel(90 + 49 * q), 255}};
    }
    return fan;
}

std::vector<FilledRect> sun_stripes(const Scene& scene) {
    std::vector<FilledRect> stripes;
    if (scene.sky_height <= 0) return stripes;
    const Point centre = scene.sun_centre;
    const float radius = scene.sun_radius;
    float y = centre.y - 0.35f * radius;
    for (int i = 0; y < scene.horizon; ++i) {
        const float height = 1.3f * static_cast<float>(i) + 2;
        stripes.push_back({{centre.x - radius - 2, y, centre.x + radius + 2, std::min(y + height, scene.horizon)},
                           sky_colour((y - scene.window.top) / scene.sky_height)});
        y += height + std::max(12 - 0.7f * static_cast<float>(i), 4.0f);
    }
    return stripes;
}

Segment horizon_line(const Scene& scene) {
    return {{scene.window.left, scene.horizon}, {scene.window.right, scene.horizon}, 2.0f, palette::accent};
}

std::array<Segment, 14> receding_grid_lines(const Scene& scene, float t) {
    const float phase = 0.35f * t - std::floor(0.35f * t);
    std::array<Segment, 14> lines;
    for (int i = 0; i < 14; ++i) {
        const float s = (static_cast<float>(i) + phase) / 14;
        const float y = scene.horizon + (scene.window.bottom - scene.horizon) * s * s;
        const float f = 0.6f * s + 0.15f;
        lines[i] = {{scene.window.left, y},
                    {scene.window.right, y},
                    1.2f,
                    {channel_from(f * 255), channel_from(f * 46), channel_from(f * 147), channel_from(f * 255)}};
    }
    return lines;
}

std::array<Segment, 37> converging_grid_lines(const Scene& scene) {
    std::array<Segment, 37> lines;
    const float cx = scene.sun_centre.x;
    for (int k = -18; k <= 18; ++k) {
        const float kf = static_cast<float>(k);
        lines[k + 18] = {{cx + 18 * kf, scene.horizon}, {cx + 150 * kf, scene.window.bottom}, 1.2f, {17, 92, 97, 97}};
    }
    return lines;
}

PalmShape palm_shape(Point base, float size, float lean, float time) {
    PalmShape palm;
    const Point control{base.x + 0.15f * lean * size, base.y - 0.55f * size};
    const Point top{base.x + lean * size, base.y - size};
    const auto curve = [&](float u) { return lerp(lerp(base, control, u), lerp(control, top, u), u); };

    for (int i = 0; i < 18; ++i) {
        const float u0 = static_cast<float>(i) / 18, u1 = static_cast<float>(i + 1) / 18;
        const float width = 15 - 9 * u0;
        const Point from = curve(u0);
        palm.segments.push_back({from, curve(u1), width, palm_colour});
        if (i % 2 == 0) {
            palm.segments.push_back(
                {{from.x - width / 2, from.y}, {from.x + width / 2, from.y - 1.5f}, 1.0f, {29, 4, 48, 255}});
        }
    }

    struct Frond {
        float angle;
        float length_factor;
    };
    constexpr Frond fronds[] = {{-2.9f, 1.0f},  {-2.5f, 0.9f}, {-2.0f, 0.8f},  {-1.4f, 0.65f},
                                {-0.9f, 0.7f},  {-0.5f, 0.85f}, {-0.15f, 0.95f}, {0.25f, 0.9f}};
    const float sway = std::sin(0.9f * time) * 0.04f;
    for (const Frond& frond : fronds) {
        const float length = frond.length_factor * size * 0.36f;
        const Point direction = Point{std::cos(frond.angle + sway), std::sin(frond.angle + sway)} * length;
        const float droop = 0.55f * length;
        std::array<Point, 15> points;
        points[0] = top;
        for (int j = 1; j <= 14; ++j) {
            const float v = static_cast<float>(j) / 14;
            points[j] = top + direction * v + Point{0, droop * v * v};
            palm.segments.push_back({points[j - 1], points[j], 1 + 7 * (1 - v), palm_colour});
        }
        for (int j = 2; j <= 12; j += 2) {
            const float v = static_cast<float>(j) / 14;
            const Point d = points[j] - points[j - 1];
            const float magnitude = std::hypot(d.x, d.y);
            const Point unit = magnitude == 0 ? d : d * (1 / magnitude);
            const float leaflet = 3 + 10 * (1 - v);
            const Point droop_offset = unit * 4 + Point{0, 5};
            palm.segments.push_back(
                {points[j], points[j] + Point{-unit.y * leaflet, unit.x * leaflet} + droop_offset, 2.0f, palm_colour});
            palm.segments.push_back(
                {points[j], points[j] + Point{unit.y * leaflet, -unit.x * leaflet} + droop_offset, 2.0f, palm_colour});
        }
    }
    palm.crown = {top, 6, palm_colour};
    return palm;
}

std::array<PalmShape, 2> scene_palms(const Scene& scene, float t) {
    const Rect& w = scene.window;
    return {palm_shape({w.right - 40, w.bottom + 6}, 0.78f * w.height(), -0.22f, t),
            palm_shape({w.left + 0.66f * w.width(), w.bottom + 6}, 0.52f * w.height(), 0.28f, t + 1.3f)};
}

}  // namespace zelk::gui
