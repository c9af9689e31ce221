// The overlay's pixels on their way into a back buffer: filling a bitmap's
// rectangles, making it opaque, the back buffer formats it can be copied
// into with how each stores a pixel, and the part of a bitmap that lies
// inside the frame. Needs no OS; nothing here writes outside the memory it
// is given.
#pragma once

#include "vesk/gpu/overlay_layout.h"

#include <cstddef>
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

// How the back buffer formats the overlay draws into store a pixel.
enum class PixelFormat : std::uint8_t {
    // B8G8R8A8 and B8G8R8X8, R8G8B8A8, with or without sRGB: the same bytes
    // show the same colours, since GDI's colours are sRGB already.
    blue_green_red_alpha_8,
    red_green_blue_alpha_8,
    // R10G10B10A2_UNORM, display-referred like the 8-bit ones: each 8-bit
    // value scaled to 10 bits.
    red_green_blue_10_alpha_2,
    // R16G16B16A16_FLOAT (scRGB): linear light in half floats, 1.0 being
    // the white of an 8-bit buffer, so each colour is taken out of sRGB.
    linear_half_float,
};
// Nothing for any other DXGI format.
std::optional<PixelFormat> pixel_format_of(std::uint32_t dxgi_format);
std::size_t bytes_per_pixel(PixelFormat format);

// Writes bitmap pixels into a buffer of the back buffer's format, which
// must hold exactly bytes_per_pixel bytes for each of them (else nothing
// is written).
void convert_pixels(std::span<const std::uint32_t> bitmap, std::span<std::byte> out, PixelFormat format);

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
