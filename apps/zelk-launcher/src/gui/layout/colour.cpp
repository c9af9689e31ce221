/*
 * Rounds computed channels to bytes, fades premultiplied colours and converts them to straight
 * alpha, each result depending on the arguments alone.
 */
#include "gui/layout/colour.h"

#include <algorithm>
#include <cmath>

namespace zelk::gui {

std::uint8_t channel_from(float value) {
    const float clamped = std::clamp(value + 0.5f, 0.0f, 255.0f);
    // The clamp has to come before this cast, because converting a float whose truncated value
    // doesn't fit the byte is undefined.
    return static_cast<std::uint8_t>(clamped);
}

Rgba scaled(Rgba colour, float factor) {
    return {channel_from(colour.r * factor), channel_from(colour.g * factor), channel_from(colour.b * factor),
            channel_from(colour.a * factor)};
}

Rgba straight_from_premultiplied(Rgba colour) {
    // Alpha is the divisor below, so 0 has to leave here.
    if (colour.a == 0) return {0, 0, 0, 0};
    const auto unmultiply = [&](std::uint8_t channel) {
        const long value = std::lround(channel * 255.0 / colour.a);
        return static_cast<std::uint8_t>(std::clamp(value, 0L, 255L));
    };
    return {unmultiply(colour.r), unmultiply(colour.g), unmultiply(colour.b), colour.a};
}

}  // namespace zelk::gui
