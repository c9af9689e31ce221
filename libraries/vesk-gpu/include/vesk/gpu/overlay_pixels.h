// The overlay's pixels on their way into a back buffer: filling a bitmap's
// rectangles, making it opaque, the back buffer formats it can be copied
// into with their byte order, and the part of a bitmap that lies inside the
// frame. Needs no OS; nothing here writes outside the memory it is given.
#pragma once

#include "vesk/gpu/overlay_layout.h"

#include <cstdint>
#include <optional>
#include <span>

namespace vesk::gpu {

// A bitmap of 32-bit pixels, rows top-down without gaps, bytes in the
// order blue, green, red, alpha (what a GDI DIB section holds).
struct PixelView {
    std::span<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
};

// Fills the whole bitmap, or the part of a rectangle inside it.
void fill_pixels(PixelView bitmap, Rgb colour);
void fill_rect(PixelView bitmap, PixelRect rect, Rgb colour);
// Sets every alpha byte to 255 (GDI's text writes alpha 0 into its glyphs).
void make_opaque(PixelView bitmap);

// The byte order of the back buffer formats the overlay draws into.
enum class ChannelOrder { blue_green_red_alpha, red_green_blue_alpha };
// B8G8R8A8 and R8G8B8A8 (and B8G8R8X8), with or without sRGB: the same bytes
// show the same colours, since GDI's colours are sRGB already. Nothing for
// any other DXGI format.
std::optional<ChannelOrder> channel_order_of(std::uint32_t dxgi_format);

// Copies bitmap pixels into a buffer of the back buffer's byte order; both
// spans must be of one length (else nothing is copied).
void convert_pixels(std::span<const std::uint32_t> bitmap, std::span<std::uint32_t> out, ChannelOrder order);

// The part of a bitmap placed at `at` that lies inside the frame: where it
// starts in the bitmap and in the frame, and its size. Nothing when no
// pixel of it does.
struct CopyRegion {
    PixelPoint from;
    PixelPoint to;
    int width = 0;
    int height = 0;
    friend bool operator==(const CopyRegion&, const CopyRegion&) = default;
};
std::optional<CopyRegion> copy_region(PixelPoint at, int width, int height, FrameSize frame);

}  // namespace vesk::gpu
