/*
 * Reads pixels copied back from a back buffer, and works out what such a buffer should hold for a
 * given colour. Both image conversion and single-pixel checks start from the raw channel values,
 * in red, green, blue, alpha order whatever the memory order. The expected values go the opposite
 * way, from an 8-bit colour to the format's own units, so a test can compare without first losing
 * precision to 8 bits.
 */
#include "back_buffer_colours.h"

#include "colour_standards.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vesk::gpu::testing {
namespace {

// Clamping comes first, so half-float light below 0 or above 1 ends at 0 or 255 instead of
// wrapping when it is later narrowed to a byte.
int eight_bits(double value) { return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); }

}  // namespace

std::array<double, 4> stored_channels(const stand_in::ReadBack& frame, int x, int y) {
    // Rows are row_pitch bytes apart, which may exceed the width times the pixel size. Neither x
    // nor y is checked against the frame.
    const std::uint8_t* pixel = frame.bytes.data() + static_cast<std::size_t>(y) * frame.row_pitch;
    switch (frame.format) {
        case DXGI_FORMAT_R8G8B8A8_UNORM:
        case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
            pixel += static_cast<std::size_t>(x) * 4;
            return {double(pixel[0]), double(pixel[1]), double(pixel[2]), double(pixel[3])};
        case DXGI_FORMAT_B8G8R8A8_UNORM:
        case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
            pixel += static_cast<std::size_t>(x) * 4;
            return {double(pixel[2]), double(pixel[1]), double(pixel[0]), double(pixel[3])};
        case DXGI_FORMAT_R10G10B10A2_UNORM: {
            std::uint32_t packed = 0;
            std::memcpy(&packed, pixel + static_cast<std::size_t>(x) * 4, 4);
            // Red sits in the lowest ten bits and alpha in the top two, so alpha runs only from 0
            // to 3.
            return {double(packed & 0x3FF), double(packed >> 10 & 0x3FF), double(packed >> 20 & 0x3FF), double(packed >> 30)};
        }
        case DXGI_FORMAT_R16G16B16A16_FLOAT: {
            std::uint16_t halves[4];
            std::memcpy(halves, pixel + static_cast<std::size_t>(x) * 8, 8);
            return {value_of_half(halves[0]), value_of_half(halves[1]), value_of_half(halves[2]), value_of_half(halves[3])};
        }
        default:
            throw std::runtime_error("no reading of back buffer format " + std::to_string(static_cast<int>(frame.format)));
    }
}

zelk::testing::Screenshot as_seen(const stand_in::ReadBack& frame) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(frame.width) * frame.height * 3);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const auto channels = stored_channels(frame, x, y);
            for (int channel = 0; channel < 3; ++channel) {
                double value = channels[channel];
                switch (frame.format) {
                    case DXGI_FORMAT_R10G10B10A2_UNORM:
                        value = eight_bits(value / 1023);
                        break;
                    case DXGI_FORMAT_R16G16B16A16_FLOAT:
                        value = eight_bits(srgb_from_linear(value));
                        break;
                    default:
                        // 8-bit values pass unchanged; a format without a reading has already
                        // thrown in stored_channels.
                        break;
                }
                rgb.push_back(static_cast<std::uint8_t>(value));
            }
        }
    }
    return zelk::testing::Screenshot(frame.width, frame.height, std::move(rgb));
}

StoredColour stored_colour_of(DXGI_FORMAT format, zelk::testing::Colour colour) {
    const int values[3] = {colour.r, colour.g, colour.b};
    StoredColour stored{};
    for (int channel = 0; channel < 3; ++channel) {
        switch (format) {
            case DXGI_FORMAT_R10G10B10A2_UNORM:
                // For example, 128 gives 513.5 and is stored as 514, which as_seen turns back into
                // 128.
                stored.channels[channel] = static_cast<double>(std::lround(values[channel] * 1023.0 / 255.0));
                break;
            case DXGI_FORMAT_R16G16B16A16_FLOAT: {
                const double linear = linear_from_srgb(values[channel] / 255.0);
                stored.channels[channel] = linear;
                // At linear 1.0 the step is 2^-10, so the tolerance is 2^-11. The other formats
                // keep the zero tolerance set by the initialiser.
                stored.tolerance[channel] = half_step_near(linear) / 2;
                break;
            }
            default:
                stored.channels[channel] = values[channel];
                break;
        }
    }
    // Full opacity in the format's own units, with zero tolerance: alpha must match exactly, even
    // in half floats.
    stored.channels[3] = format == DXGI_FORMAT_R10G10B10A2_UNORM ? 3 : format == DXGI_FORMAT_R16G16B16A16_FLOAT ? 1 : 255;
    return stored;
}

}  // namespace vesk::gpu::testing
