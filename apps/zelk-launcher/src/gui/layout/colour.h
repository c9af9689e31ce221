// The window's palette and the colour arithmetic its painting uses. All
// colours are premultiplied RGBA.
#pragma once

#include "gui/layout/shapes.h"

namespace zelk::gui {

namespace palette {
inline constexpr Rgba accent{255, 46, 147, 255};
inline constexpr Rgba cyan{46, 242, 255, 255};
inline constexpr Rgba muted{185, 168, 214, 255};
inline constexpr Rgba ok_green{93, 255, 156, 255};
inline constexpr Rgba error_red{255, 85, 102, 255};
inline constexpr Rgba amber{255, 194, 77, 255};
inline constexpr Rgba log_text{159, 232, 242, 255};
inline constexpr Rgba white{255, 255, 255, 255};
}  // namespace palette

// value + 0.5, clamped to 0...255, truncated: how every computed channel
// becomes a byte.
std::uint8_t channel_from(float value);

// Every channel times factor (alpha included), as a premultiplied colour
// fades.
Rgba scaled(Rgba colour, float factor);

// The same light with straight (non-premultiplied) alpha, for a renderer
// that blends straight alpha: r' = round(r * 255 / a), clamped. Blending the
// result as straight alpha gives the premultiplied colour back exactly
// (within half a unit), and alpha 0 becomes fully transparent black.
Rgba straight_from_premultiplied(Rgba colour);

}  // namespace zelk::gui
