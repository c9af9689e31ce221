#include "vesk/gpu/overlay_pixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace vesk::gpu {
namespace {

constexpr std::uint32_t alpha_mask = 0xFF000000u;

std::uint32_t pixel_of(Rgb colour) {
    return alpha_mask | std::uint32_t{colour.red} << 16 | std::uint32_t{colour.green} << 8 | colour.blue;
}

bool whole(PixelView bitmap) {
    return bitmap.width > 0 && bitmap.height > 0 &&
           bitmap.pixels.size() >= static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height);
}

// DXGI_FORMAT values (dxgiformat.h), written out so this needs no OS header.
enum : std::uint32_t {
    r16g16b16a16_float = 10,
    r10g10b10a2_unorm = 24,
    r8g8b8a8_unorm = 28,
    r8g8b8a8_unorm_srgb = 29,
    b8g8r8a8_unorm = 87,
    b8g8r8x8_unorm = 88,
    b8g8r8a8_unorm_srgb = 91,
    b8g8r8x8_unorm_srgb = 93,
};

}  // namespace

void fill_pixels(PixelView bitmap, Rgb colour) {
    if (!whole(bitmap)) return;
    std::fill_n(bitmap.pixels.begin(), static_cast<std::size_t>(bitmap.width) * bitmap.height, pixel_of(colour));
}

void fill_rect(PixelView bitmap, PixelRect rect, Rgb colour) {
    if (!whole(bitmap)) return;
    const std::int64_t left = std::max(rect.x, 0), top = std::max(rect.y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{rect.x} + std::max(rect.width, 0), bitmap.width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{rect.y} + std::max(rect.height, 0), bitmap.height);
    if (right <= left || bottom <= top) return;
    const std::uint32_t value = pixel_of(colour);
    for (std::int64_t y = top; y < bottom; ++y) {
        auto row = bitmap.pixels.begin() + y * bitmap.width;
        std::fill(row + left, row + right, value);
    }
}

void make_opaque(PixelView bitmap) {
    if (!whole(bitmap)) return;
    for (auto& pixel : bitmap.pixels.first(static_cast<std::size_t>(bitmap.width) * bitmap.height)) pixel |= alpha_mask;
}

std::optional<PixelFormat> pixel_format_of(std::uint32_t dxgi_format) {
    switch (dxgi_format) {
        case b8g8r8a8_unorm:
        case b8g8r8a8_unorm_srgb:
        case b8g8r8x8_unorm:
        case b8g8r8x8_unorm_srgb:
            return PixelFormat::blue_green_red_alpha_8;
        case r8g8b8a8_unorm:
        case r8g8b8a8_unorm_srgb:
            return PixelFormat::red_green_blue_alpha_8;
        case r10g10b10a2_unorm:
            return PixelFormat::red_green_blue_10_alpha_2;
        case r16g16b16a16_float:
            return PixelFormat::linear_half_float;
        default:
            return std::nullopt;
    }
}

std::size_t bytes_per_pixel(PixelFormat format) { return format == PixelFormat::linear_half_float ? 8 : 4; }

namespace {

// The nearest half float (ties to even) of a value in 0..65504.
std::uint16_t half_float_of(double value) {
    if (!(value > 0)) return 0;
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent);  // value = fraction x 2^exponent, fraction in [0.5, 1)
    int biased = exponent + 14;
    if (biased <= 0) return static_cast<std::uint16_t>(std::nearbyint(std::ldexp(value, 24)));  // subnormal steps of 2^-24
    auto mantissa = static_cast<std::uint32_t>(std::nearbyint(std::ldexp(2 * fraction - 1, 10)));
    if (mantissa == 1024) {
        mantissa = 0;
        ++biased;
    }
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(biased) << 10 | mantissa);
}

// sRGB's transfer function, from an 8-bit value to linear light.
double linear_of(std::uint8_t value) {
    const double encoded = value / 255.0;
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

struct ChannelTables {
    std::array<std::uint16_t, 256> ten_bits{};
    std::array<std::uint16_t, 256> linear_half{};
    std::array<std::uint16_t, 256> alpha_half{};  // alpha is no colour: only scaled
};

const ChannelTables& channel_tables() {
    static const ChannelTables tables = [] {
        ChannelTables made;
        for (int value = 0; value < 256; ++value) {
            made.ten_bits[value] = static_cast<std::uint16_t>((value * 1023 + 127) / 255);
            made.linear_half[value] = half_float_of(linear_of(static_cast<std::uint8_t>(value)));
            made.alpha_half[value] = half_float_of(value / 255.0);
        }
        return made;
    }();
    return tables;
}

}  // namespace

void convert_pixels(std::span<const std::uint32_t> bitmap, std::span<std::byte> out, PixelFormat format) {
    if (out.size() != bitmap.size() * bytes_per_pixel(format)) return;
    std::byte* at = out.data();
    switch (format) {
        case PixelFormat::blue_green_red_alpha_8:
            if (!bitmap.empty()) std::memcpy(at, bitmap.data(), out.size());
            return;
        case PixelFormat::red_green_blue_alpha_8:
            for (const std::uint32_t pixel : bitmap) {
                const std::uint32_t swapped = (pixel & 0xFF00FF00u) | (pixel & 0x00FF0000u) >> 16 | (pixel & 0x000000FFu) << 16;
                std::memcpy(at, &swapped, sizeof swapped);
                at += sizeof swapped;
            }
            return;
        case PixelFormat::red_green_blue_10_alpha_2: {
            const auto& ten = channel_tables().ten_bits;
            for (const std::uint32_t pixel : bitmap) {
                const std::uint32_t alpha = ((pixel >> 24) * 3 + 127) / 255;
                const std::uint32_t packed = std::uint32_t{ten[pixel >> 16 & 0xFF]} | std::uint32_t{ten[pixel >> 8 & 0xFF]} << 10 |
                                             std::uint32_t{ten[pixel & 0xFF]} << 20 | alpha << 30;
                std::memcpy(at, &packed, sizeof packed);
                at += sizeof packed;
            }
            return;
        }
        case PixelFormat::linear_half_float: {
            const ChannelTables& tables = channel_tables();
            for (const std::uint32_t pixel : bitmap) {
                const std::uint16_t halves[4] = {tables.linear_half[pixel >> 16 & 0xFF], tables.linear_half[pixel >> 8 & 0xFF],
                                                 tables.linear_half[pixel & 0xFF], tables.alpha_half[pixel >> 24]};
                std::memcpy(at, halves, sizeof halves);
                at += sizeof halves;
            }
            return;
        }
    }
}

std::optional<CopyRegion> copy_region(PixelPoint at, int width, int height, FrameSize frame) {
    const std::int64_t left = std::max(at.x, 0), top = std::max(at.y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{at.x} + std::max(width, 0), frame.width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{at.y} + std::max(height, 0), frame.height);
    if (right <= left || bottom <= top) return std::nullopt;
    return CopyRegion{{static_cast<int>(left - at.x), static_cast<int>(top - at.y)},
                      {static_cast<int>(left), static_cast<int>(top)},
                      static_cast<int>(right - left),
                      static_cast<int>(bottom - top)};
}

}  // namespace vesk::gpu
