// The overlay's pixel work without the OS: rectangles cut to their bitmap,
// opaque alpha, the back buffer formats and their byte orders, and the part
// of a placed bitmap that lies inside the frame.
#include "vesk/gpu/overlay_pixels.h"

#include "colour_standards.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace vesk::gpu {
namespace {

struct RectCase {
    const char* what;
    PixelRect rect;
};

class FilledRectangle : public ::testing::TestWithParam<RectCase> {};

TEST_P(FilledRectangle, ChangesOnlyThePixelsInsideBothItAndTheBitmap) {
    constexpr int width = 13, height = 7;
    // A guard word on each side of the bitmap shows any write past its ends.
    std::vector<std::uint32_t> memory(width * height + 2, 0xDEADBEEFu);
    const PixelView bitmap{std::span(memory).subspan(1, width * height), width, height};
    fill_pixels(bitmap, {1, 2, 3});
    const PixelRect rect = GetParam().rect;
    fill_rect(bitmap, rect, {200, 100, 50});
    EXPECT_EQ(memory.front(), 0xDEADBEEFu);
    EXPECT_EQ(memory.back(), 0xDEADBEEFu);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool in = x >= std::int64_t{rect.x} && x < std::int64_t{rect.x} + rect.width && y >= std::int64_t{rect.y} &&
                            y < std::int64_t{rect.y} + rect.height;
            EXPECT_EQ(bitmap.pixels[y * width + x], in ? 0xFFC86432u : 0xFF010203u)
                << GetParam().what << " at " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rectangles, FilledRectangle,
                         ::testing::Values(RectCase{"inside", {2, 1, 4, 3}}, RectCase{"over the right and bottom", {10, 5, 9, 9}},
                                           RectCase{"over the left and top", {-3, -2, 5, 4}},
                                           RectCase{"larger than the bitmap", {-100, -100, 1000, 1000}},
                                           RectCase{"all outside", {13, 0, 5, 5}}, RectCase{"below", {0, 7, 13, 1}},
                                           RectCase{"empty", {3, 3, 0, 0}}, RectCase{"negative size", {3, 3, -2, -2}},
                                           RectCase{"extreme values", {INT_MAX, INT_MAX, INT_MAX, INT_MAX}},
                                           RectCase{"extreme size", {5, 5, INT_MAX, INT_MAX}},
                                           RectCase{"far left", {INT_MIN, 0, INT_MAX, 3}}));

TEST(OverlayPixels, MakeEveryPixelOpaqueKeepingItsColour) {
    std::vector<std::uint32_t> pixels = {0x00112233u, 0x7F445566u, 0xFF778899u};
    make_opaque({pixels, 3, 1});
    EXPECT_EQ(pixels, (std::vector<std::uint32_t>{0xFF112233u, 0xFF445566u, 0xFF778899u}));
}

TEST(OverlayPixels, LeaveABitmapAloneThatItsSizeDoesNotFit) {
    std::vector<std::uint32_t> pixels(5, 7);
    fill_pixels({pixels, 3, 2}, {1, 1, 1});
    fill_rect({pixels, 3, 2}, {0, 0, 3, 2}, {1, 1, 1});
    make_opaque({pixels, 3, 2});
    EXPECT_EQ(pixels, std::vector<std::uint32_t>(5, 7));
}

struct FormatCase {
    std::uint32_t dxgi_format;
    const char* name;
    std::optional<PixelFormat> format;
};

class BackBufferFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(BackBufferFormat, IsStoredAsItsNameSays) {
    EXPECT_EQ(pixel_format_of(GetParam().dxgi_format), GetParam().format) << GetParam().name;
}

constexpr auto bgra = PixelFormat::blue_green_red_alpha_8, rgba = PixelFormat::red_green_blue_alpha_8,
               ten_bits = PixelFormat::red_green_blue_10_alpha_2, half_floats = PixelFormat::linear_half_float;

INSTANTIATE_TEST_SUITE_P(
    Dxgi, BackBufferFormat,
    ::testing::Values(FormatCase{28, "R8G8B8A8_UNORM", rgba}, FormatCase{29, "R8G8B8A8_UNORM_SRGB", rgba},
                      FormatCase{87, "B8G8R8A8_UNORM", bgra}, FormatCase{91, "B8G8R8A8_UNORM_SRGB", bgra},
                      FormatCase{88, "B8G8R8X8_UNORM", bgra}, FormatCase{93, "B8G8R8X8_UNORM_SRGB", bgra},
                      FormatCase{24, "R10G10B10A2_UNORM", ten_bits}, FormatCase{10, "R16G16B16A16_FLOAT", half_floats},
                      FormatCase{11, "R16G16B16A16_UNORM", std::nullopt},
                      FormatCase{25, "R10G10B10A2_UINT", std::nullopt},
                      FormatCase{89, "R10G10B10_XR_BIAS_A2_UNORM", std::nullopt},
                      FormatCase{27, "R8G8B8A8_TYPELESS", std::nullopt}, FormatCase{0, "UNKNOWN", std::nullopt}));

TEST(OverlayPixels, ConvertIntoTheBackBuffersByteOrder) {
    const std::vector<std::uint32_t> bitmap = {0x80112233u, 0xFF0000FFu};  // bytes B G R A
    std::vector<std::byte> out(8);
    convert_pixels(bitmap, out, bgra);
    EXPECT_EQ(std::memcmp(out.data(), bitmap.data(), 8), 0);
    convert_pixels(bitmap, out, rgba);
    unsigned char bytes[8];
    std::memcpy(bytes, out.data(), sizeof bytes);
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 8),
              (std::vector<unsigned char>{0x11, 0x22, 0x33, 0x80, 0x00, 0x00, 0xFF, 0xFF}));
}

TEST(OverlayPixels, WriteNothingIntoABufferOfAnotherSize) {
    const std::vector<std::uint32_t> bitmap = {0xFF112233u, 0xFF445566u};
    for (const auto& [format, size] : {std::pair{bgra, 7}, {rgba, 4}, {ten_bits, 12}, {half_floats, 8}}) {
        std::vector<std::byte> out(static_cast<std::size_t>(size), std::byte{5});
        convert_pixels(bitmap, out, format);
        EXPECT_EQ(out, std::vector<std::byte>(static_cast<std::size_t>(size), std::byte{5}));
    }
}

// Every 8-bit value in each channel: bitmap pixels (blue, green, red, alpha
// 255) of red v, green 255 - v, blue v / 2, and the panel colours of the
// drawing, black and white among them.
std::vector<std::array<int, 3>> colours_to_convert() {
    std::vector<std::array<int, 3>> colours;
    for (int v = 0; v < 256; ++v) colours.push_back({v, 255 - v, v / 2});
    for (const std::array<int, 3> panel_colour :
         {std::array{18, 18, 22}, {40, 40, 52}, {60, 80, 120}, {90, 90, 90}, {235, 235, 235}, {255, 210, 90},
          {150, 150, 150}, {130, 200, 255}, {130, 230, 130}, {255, 170, 100}, {200, 160, 255}})
        colours.push_back(panel_colour);
    return colours;
}

std::vector<std::uint32_t> bitmap_of(const std::vector<std::array<int, 3>>& colours) {
    std::vector<std::uint32_t> bitmap;
    for (const auto& [red, green, blue] : colours)
        bitmap.push_back(0xFF000000u | static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(green) << 8 |
                         static_cast<std::uint32_t>(blue));
    return bitmap;
}

// R10G10B10A2_UNORM: red in bits 0-9, green 10-19, blue 20-29, alpha
// 30-31; each 8-bit value v is v x 1023 / 255 rounded, opaque alpha 3.
TEST(OverlayPixels, ScaleEachChannelToTenBitsForR10G10B10A2) {
    const auto colours = colours_to_convert();
    std::vector<std::byte> out(colours.size() * 4);
    convert_pixels(bitmap_of(colours), out, ten_bits);
    for (std::size_t at = 0; at < colours.size(); ++at) {
        std::uint32_t packed = 0;
        std::memcpy(&packed, out.data() + at * 4, 4);
        for (int channel = 0; channel < 3; ++channel) {
            const int value = colours[at][channel];
            EXPECT_EQ(static_cast<long>(packed >> (10 * channel) & 0x3FF), std::lround(value * 1023.0 / 255.0))
                << "channel " << channel << " of 8-bit " << value;
        }
        EXPECT_EQ(packed >> 30, 3u);
    }
}

// R16G16B16A16_FLOAT (scRGB): red, green, blue, alpha as half floats; each
// colour channel the nearest half float to the linear light of its sRGB
// value, so that 1.0 is the 8-bit white; alpha 1.0.
TEST(OverlayPixels, TakeEachColourOutOfSrgbIntoHalfFloatsForScRgb) {
    const auto colours = colours_to_convert();
    std::vector<std::byte> out(colours.size() * 8);
    convert_pixels(bitmap_of(colours), out, half_floats);
    for (std::size_t at = 0; at < colours.size(); ++at) {
        std::uint16_t halves[4];
        std::memcpy(halves, out.data() + at * 8, 8);
        for (int channel = 0; channel < 3; ++channel) {
            const int value = colours[at][channel];
            const double wanted = testing::linear_from_srgb(value / 255.0);
            EXPECT_LE(std::abs(testing::value_of_half(halves[channel]) - wanted), testing::half_step_near(wanted) / 2)
                << "channel " << channel << " of 8-bit " << value << ": " << testing::value_of_half(halves[channel])
                << ", not " << wanted;
        }
        EXPECT_EQ(halves[3], 0x3C00) << "alpha 1.0";
    }
    std::uint16_t white[4];
    std::memcpy(white, out.data() + 255 * 8, 8);
    EXPECT_EQ(white[0], 0x3C00) << "8-bit white is 1.0";
}

struct RegionCase {
    const char* what;
    PixelPoint at;
    int width, height;
    FrameSize frame;
    std::optional<CopyRegion> region;
};

class RegionInFrame : public ::testing::TestWithParam<RegionCase> {};

TEST_P(RegionInFrame, IsThePartOfTheBitmapInsideTheFrame) {
    const auto& c = GetParam();
    const auto region = copy_region(c.at, c.width, c.height, c.frame);
    EXPECT_EQ(region, c.region) << c.what;
    if (region) {
        EXPECT_LE(region->to.x + region->width, c.frame.width);
        EXPECT_LE(region->to.y + region->height, c.frame.height);
        EXPECT_LE(region->from.x + region->width, c.width);
        EXPECT_LE(region->from.y + region->height, c.height);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, RegionInFrame,
    ::testing::Values(RegionCase{"inside", {24, 144}, 184, 60, {1280, 720}, CopyRegion{{0, 0}, {24, 144}, 184, 60}},
                      RegionCase{"over the right edge", {24, 10}, 320, 20, {320, 240}, CopyRegion{{0, 0}, {24, 10}, 296, 20}},
                      RegionCase{"over the bottom", {24, 48}, 100, 240, {320, 240}, CopyRegion{{0, 0}, {24, 48}, 100, 192}},
                      RegionCase{"left of the frame", {-10, -5}, 30, 30, {320, 240}, CopyRegion{{10, 5}, {0, 0}, 20, 25}},
                      RegionCase{"past the frame", {320, 0}, 30, 30, {320, 240}, std::nullopt},
                      RegionCase{"a frame of nothing", {0, 0}, 30, 30, {0, 0}, std::nullopt},
                      RegionCase{"an empty bitmap", {5, 5}, 0, 30, {320, 240}, std::nullopt},
                      RegionCase{"extreme places", {INT_MAX, INT_MAX}, INT_MAX, INT_MAX, {320, 240}, std::nullopt},
                      RegionCase{"one pixel", {319, 239}, 5, 5, {320, 240}, CopyRegion{{0, 0}, {319, 239}, 1, 1}}));

}  // namespace
}  // namespace vesk::gpu
