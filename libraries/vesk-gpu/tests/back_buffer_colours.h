// What a back buffer read back shows, by the standards of its format
// rather than by the overlay's own conversion: 8-bit values as they are,
// 10-bit values scaled to 8 bits, and scRGB half floats (linear light, 1.0
// the white of an 8-bit buffer) encoded with sRGB's transfer function
// (IEC 61966-2-1) and rounded to 8 bits.
#pragma once

#include "title_renderer.h"
#include "zelk/testing/screen.h"

#include <array>
#include <cstdint>

namespace vesk::gpu::testing {

// The read-back frame as 8-bit sRGB colours, as a screenshot would give
// them on a display that shows the format as it is meant to be seen.
zelk::testing::Screenshot as_seen(const stand_in::ReadBack& frame);

// One pixel's stored channels (red, green, blue, alpha): 8 or 10-bit
// integers, or the values of half floats.
std::array<double, 4> stored_channels(const stand_in::ReadBack& frame, int x, int y);

// What a back buffer of this format stores for an 8-bit sRGB colour, and
// how far a stored value may lie from it: exactly the 8-bit value, the
// 10-bit value nearest to it scaled, or within half a step of the half
// float nearest to its linear light.
struct StoredColour {
    std::array<double, 4> channels;
    std::array<double, 4> tolerance;
};
StoredColour stored_colour_of(DXGI_FORMAT format, zelk::testing::Colour colour);

}  // namespace vesk::gpu::testing
