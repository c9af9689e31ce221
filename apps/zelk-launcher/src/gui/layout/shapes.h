// Points, rectangles and colours of the window's painting, free of any
// toolkit so that the geometry can be computed and tested on its own.
#pragma once

#include <cstdint>

namespace zelk::gui {

struct Point {
    float x = 0;
    float y = 0;
    bool operator==(const Point&) const = default;
};

inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
inline Point operator*(Point a, float k) { return {a.x * k, a.y * k}; }

struct Rect {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;

    [[nodiscard]] float width() const { return right - left; }
    [[nodiscard]] float height() const { return bottom - top; }
    [[nodiscard]] Point centre() const { return {(left + right) / 2, (top + bottom) / 2}; }
    [[nodiscard]] Rect grown(float by) const { return {left - by, top - by, right + by, bottom + by}; }
    [[nodiscard]] Rect shrunk(float by) const { return grown(-by); }
    bool operator==(const Rect&) const = default;
};

// 8-bit RGBA with premultiplied alpha.
struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
    bool operator==(const Rgba&) const = default;
};

// A straight line of a given width in one colour.
struct Segment {
    Point from;
    Point to;
    float width = 1;
    Rgba colour;
    bool operator==(const Segment&) const = default;
};

}  // namespace zelk::gui
