// The overlay's pixel work without the OS: rectangles cut to their bitmap,
// opaque alpha, the back buffer formats and their byte orders, and the part
// of a placed bitmap that lies inside the frame.
#include "vesk/gpu/overlay_pixels.h"

#include <gtest/gtest.h>

#include <climits>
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
    std::optional<ChannelOrder> order;
};

class BackBufferFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(BackBufferFormat, HasTheByteOrderOfItsName) {
    EXPECT_EQ(channel_order_of(GetParam().dxgi_format), GetParam().order) << GetParam().name;
}

constexpr auto bgra = ChannelOrder::blue_green_red_alpha, rgba = ChannelOrder::red_green_blue_alpha;

INSTANTIATE_TEST_SUITE_P(
    Dxgi, BackBufferFormat,
    ::testing::Values(FormatCase{28, "R8G8B8A8_UNORM", rgba}, FormatCase{29, "R8G8B8A8_UNORM_SRGB", rgba},
                      FormatCase{87, "B8G8R8A8_UNORM", bgra}, FormatCase{91, "B8G8R8A8_UNORM_SRGB", bgra},
                      FormatCase{88, "B8G8R8X8_UNORM", bgra}, FormatCase{93, "B8G8R8X8_UNORM_SRGB", bgra},
                      FormatCase{24, "R10G10B10A2_UNORM", std::nullopt},
                      FormatCase{10, "R16G16B16A16_FLOAT", std::nullopt}, FormatCase{27, "R8G8B8A8_TYPELESS", std::nullopt},
                      FormatCase{0, "UNKNOWN", std::nullopt}));

TEST(OverlayPixels, ConvertIntoTheBackBuffersByteOrder) {
    const std::vector<std::uint32_t> bitmap = {0x80112233u, 0xFF0000FFu};  // bytes B G R A
    std::vector<std::uint32_t> out(2);
    convert_pixels(bitmap, out, bgra);
    EXPECT_EQ(out, bitmap);
    convert_pixels(bitmap, out, rgba);
    unsigned char bytes[8];
    std::memcpy(bytes, out.data(), sizeof bytes);
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 8),
              (std::vector<unsigned char>{0x11, 0x22, 0x33, 0x80, 0x00, 0x00, 0xFF, 0xFF}));

    std::vector<std::uint32_t> short_out(1, 5);
    convert_pixels(bitmap, short_out, rgba);
    EXPECT_EQ(short_out, std::vector<std::uint32_t>(1, 5));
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
