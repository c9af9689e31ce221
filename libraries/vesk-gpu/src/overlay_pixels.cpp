#include "vesk/gpu/overlay_pixels.h"

#include <algorithm>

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

std::optional<ChannelOrder> channel_order_of(std::uint32_t dxgi_format) {
    switch (dxgi_format) {
        case b8g8r8a8_unorm:
        case b8g8r8a8_unorm_srgb:
        case b8g8r8x8_unorm:
        case b8g8r8x8_unorm_srgb:
            return ChannelOrder::blue_green_red_alpha;
        case r8g8b8a8_unorm:
        case r8g8b8a8_unorm_srgb:
            return ChannelOrder::red_green_blue_alpha;
        default:
            return std::nullopt;
    }
}

void convert_pixels(std::span<const std::uint32_t> bitmap, std::span<std::uint32_t> out, ChannelOrder order) {
    if (bitmap.size() != out.size()) return;
    if (order == ChannelOrder::blue_green_red_alpha) {
        std::copy(bitmap.begin(), bitmap.end(), out.begin());
        return;
    }
    std::transform(bitmap.begin(), bitmap.end(), out.begin(), [](std::uint32_t pixel) {
        return (pixel & 0xFF00FF00u) | (pixel & 0x00FF0000u) >> 16 | (pixel & 0x000000FFu) << 16;
    });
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
