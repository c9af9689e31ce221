// The overlay in every common back buffer and swap chain: frames of a
// window of this process, in 8-bit, 10-bit and scRGB half-float formats,
// on chains of every swap effect, buffer count and waitable kind, read back
// from the back buffer the present hook drew into and read by the formats'
// own standards (back_buffer_colours.h); chains whose buffers change their
// count and format on the way; and panels whose rows change while the
// frames rotate through their buffers.
#include "back_buffer_colours.h"
#include "overlay_screen_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace vesk::gpu::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using zelk::testing::Colour;

std::string name_of(DXGI_FORMAT format) {
    switch (format) {
        case DXGI_FORMAT_R8G8B8A8_UNORM:
            return "r8g8b8a8";
        case DXGI_FORMAT_B8G8R8A8_UNORM:
            return "b8g8r8a8";
        case DXGI_FORMAT_R10G10B10A2_UNORM:
            return "r10g10b10a2";
        case DXGI_FORMAT_R16G16B16A16_FLOAT:
            return "r16g16b16a16_float";
        default:
            return std::to_string(static_cast<int>(format));
    }
}

// A case's name: the graphics interface's, then the rest ('-' is no
// character of a test's name).
std::string case_name(Graphics graphics, std::string_view rest) {
    std::string name = fmt::format("{}_{}", name_of(graphics), rest);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// The stored channels of a pixel against what its format stores for an
// 8-bit colour; empty when they agree.
std::string stored_difference(const stand_in::ReadBack& frame, int x, int y, Colour colour) {
    const auto stored = stored_channels(frame, x, y);
    const auto wanted = stored_colour_of(frame.format, colour);
    for (int channel = 0; channel < 4; ++channel)
        if (std::abs(stored[channel] - wanted.channels[channel]) > wanted.tolerance[channel])
            return fmt::format("({}, {}) channel {} stores {}, not {} for ({}, {}, {})", x, y, channel, stored[channel],
                               wanted.channels[channel], colour.r, colour.g, colour.b);
    return "";
}

// The test content in a read-back frame, by the layout's numbers, and the
// panels' background and band stored as their format stores those colours.
void expect_the_test_content_in(const stand_in::ReadBack& frame) {
    expect_the_test_content(as_seen(frame), frame.width, frame.height);
    const Box left = panel_box(0, 24, 3, frame.width, frame.height);
    EXPECT_EQ(stored_difference(frame, left.x, left.y, panel_background), "") << "panel 0's corner";
    const int rh = char_height(frame.height) + 2;
    EXPECT_EQ(stored_difference(frame, left.x + left.width - 2, left.y + 6 + rh / 2, band), "") << "row 0's band";
}

struct FormatCase {
    Graphics graphics;
    DXGI_FORMAT format;
    const char* chain;
};

class FramesOfEachFormat : public OverlayOnScreen, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FramesOfEachFormat, ShowTheOverlayInTheColoursOfAnEightBitBuffer) {
    const FormatCase& c = GetParam();
    PresentingWindow window({c.graphics, 560, 315, c.format, false, stand_in::chain_description(c.chain)});
    show_the_test_content();
    window.present_frames(3);
    expect_the_test_content_in(window.read_back_next_frame());
    EXPECT_THAT(messages(), Contains(fmt::format(" INFO vesk_gpu::frame: frame: first panels drawn into a 560x315 frame, format {}",
                                                 static_cast<int>(c.format))));
    EXPECT_THAT(messages(), Not(Contains(HasSubstr("ERROR"))));
    window.present_frames(3);
    window.shot(fmt::format("format-{}-{}", name_of(c.graphics), name_of(c.format)));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FramesOfEachFormat,
    ::testing::Values(FormatCase{Graphics::direct3d11, DXGI_FORMAT_R10G10B10A2_UNORM, "flip-discard-2"},
                      FormatCase{Graphics::direct3d11, DXGI_FORMAT_R10G10B10A2_UNORM, "discard-2"},
                      FormatCase{Graphics::direct3d11, DXGI_FORMAT_R16G16B16A16_FLOAT, "flip-discard-2"},
                      FormatCase{Graphics::direct3d11, DXGI_FORMAT_R16G16B16A16_FLOAT, "discard-2"},
                      FormatCase{Graphics::direct3d11, DXGI_FORMAT_R8G8B8A8_UNORM, "flip-discard-2"},
                      FormatCase{Graphics::direct3d12, DXGI_FORMAT_R10G10B10A2_UNORM, "flip-discard-2"},
                      FormatCase{Graphics::direct3d12, DXGI_FORMAT_R16G16B16A16_FLOAT, "flip-discard-2"},
                      FormatCase{Graphics::direct3d12, DXGI_FORMAT_B8G8R8A8_UNORM, "flip-discard-2"}),
    [](const ::testing::TestParamInfo<FormatCase>& c) {
        return case_name(c.param.graphics, fmt::format("{}_{}", name_of(c.param.format), c.param.chain));
    });

struct RefusedCase {
    const char* name;
    DXGI_FORMAT format;
    const char* chain;
    const char* error;
};

class RefusedFrames : public OverlayOnScreen, public ::testing::WithParamInterface<RefusedCase> {};

// A back buffer the overlay cannot copy into: one error line, however
// many frames, and the frames as the title drew them.
TEST_P(RefusedFrames, KeepTheirOneErrorLineAndTheTitlesPixels) {
    const RefusedCase& c = GetParam();
    PresentingWindow window({Graphics::direct3d11, 560, 315, c.format, false, stand_in::chain_description(c.chain)});
    show_the_test_content();
    window.present_frames(30);
    const auto shot = window.shot(std::string("refused-") + c.name);
    EXPECT_TRUE(looks_like(shot.at(30, 315 / 5 + 2), title_colour, 6)) << at(30, 315 / 5 + 2, shot.at(30, 315 / 5 + 2));
    const auto lines = messages();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("ERROR vesk_gpu::frame: frame: panels not drawn: ") + c.error), 1);
    EXPECT_THAT(lines, Not(Contains(HasSubstr("first panels drawn"))));
}

INSTANTIATE_TEST_SUITE_P(
    Buffers, RefusedFrames,
    ::testing::Values(RefusedCase{"multisampled", DXGI_FORMAT_R8G8B8A8_UNORM, "discard-1-multisampled",
                                  "the back buffer is multisampled"},
                      RefusedCase{"r16g16b16a16_unorm", DXGI_FORMAT_R16G16B16A16_UNORM, "discard-2",
                                  "the back buffer's format 11 is not one the overlay draws into"}),
    [](const ::testing::TestParamInfo<RefusedCase>& c) { return std::string(c.param.name); });

struct ChainCase {
    Graphics graphics;
    const char* chain;
};

std::string chain_case_name(const ::testing::TestParamInfo<ChainCase>& c) {
    return case_name(c.param.graphics, c.param.chain);
}

class ChainsOfEveryKind : public OverlayOnScreen, public ::testing::WithParamInterface<ChainCase> {
protected:
    // Every buffer of the rotation, and one more, shows the test content.
    void expect_it_in_every_buffer(PresentingWindow& window, int buffers, const std::string& when) {
        for (int frame = 0; frame <= buffers; ++frame) {
            SCOPED_TRACE(fmt::format("{}, frame {}", when, frame));
            expect_the_test_content_in(window.read_back_next_frame());
        }
    }
};

// The chain as made, then its buffers made again with fewer and with more
// of them, then in another format and size, then back: the overlay follows
// each change.
TEST_P(ChainsOfEveryKind, ShowTheOverlayThroughEveryChangeOfTheirBuffers) {
    const auto chain = stand_in::chain_description(GetParam().chain);
    ASSERT_TRUE(chain.has_value());
    PresentingWindow window({GetParam().graphics, 560, 315, DXGI_FORMAT_R8G8B8A8_UNORM, false, chain});
    show_the_test_content();
    window.present_frames(2);
    expect_it_in_every_buffer(window, static_cast<int>(chain->buffers), "as made");

    // Flip chains keep at least two buffers.
    const UINT fewer = chain->buffers > 2 ? chain->buffers - 1 : 1;
    if (fewer > 1 || chain->effect == DXGI_SWAP_EFFECT_DISCARD || chain->effect == DXGI_SWAP_EFFECT_SEQUENTIAL) {
        window.resize(560, 315, fewer);
        window.present_frames(2);
        expect_it_in_every_buffer(window, static_cast<int>(fewer), fmt::format("{} buffers", fewer));
    }

    const UINT more = chain->buffers + 1;
    window.resize(560, 315, more);
    window.present_frames(2);
    expect_it_in_every_buffer(window, static_cast<int>(more), fmt::format("{} buffers", more));

    window.resize(640, 400, 0, DXGI_FORMAT_R10G10B10A2_UNORM);
    window.present_frames(2);
    expect_it_in_every_buffer(window, static_cast<int>(more), "R10G10B10A2 at 640x400");

    window.resize(480, 960, chain->buffers, DXGI_FORMAT_R16G16B16A16_FLOAT);
    window.present_frames(2);
    expect_it_in_every_buffer(window, static_cast<int>(chain->buffers), "scRGB at 480x960");

    window.resize(560, 315, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
    window.present_frames(2);
    expect_it_in_every_buffer(window, static_cast<int>(chain->buffers), "back to R8G8B8A8");
    expect_the_test_content(window.shot(std::string("chain-") + chain_case_name({GetParam(), 0})), window.width(),
                            window.height());
    EXPECT_THAT(messages(), Not(Contains(HasSubstr("ERROR"))));
}

// Wine 8's Direct3D 11 swap chains make waitable chains but give no
// IDXGISwapChain2 to wait with: waitable chains are Direct3D 12's here.
INSTANTIATE_TEST_SUITE_P(Chains, ChainsOfEveryKind,
                         ::testing::Values(ChainCase{Graphics::direct3d11, "discard-2"},
                                           ChainCase{Graphics::direct3d11, "sequential-1"},
                                           ChainCase{Graphics::direct3d11, "flip-sequential-3"},
                                           ChainCase{Graphics::direct3d11, "flip-discard-3"},
                                           ChainCase{Graphics::direct3d12, "flip-discard-2"},
                                           ChainCase{Graphics::direct3d12, "flip-sequential-3"},
                                           ChainCase{Graphics::direct3d12, "flip-discard-3"},
                                           ChainCase{Graphics::direct3d12, "flip-discard-2-waitable"},
                                           ChainCase{Graphics::direct3d12, "flip-sequential-3-waitable"}),
                         chain_case_name);

class ChangingRows : public OverlayOnScreen, public ::testing::WithParamInterface<ChainCase> {};

// Rows of a panel changed, added and taken away between frames: each
// buffer of the rotation shows the panel as it is now, row by row, and
// nothing of a row that went.
TEST_P(ChangingRows, ReachEveryBufferOfTheRotation) {
    const auto chain = stand_in::chain_description(GetParam().chain);
    ASSERT_TRUE(chain.has_value());
    PresentingWindow window({GetParam().graphics, 560, 315, DXGI_FORMAT_R8G8B8A8_UNORM, false, chain});
    const auto row = [](const char* text, std::uint8_t row_style, Colour colour) {
        return PanelRow{{{text, 0, 9, static_cast<std::uint8_t>(colour.r), static_cast<std::uint8_t>(colour.g),
                          static_cast<std::uint8_t>(colour.b)}},
                        row_style};
    };
    constexpr Colour red{250, 20, 20}, green{20, 250, 20}, cyan{20, 250, 250};
    Panel panel{20, {row("first", 0, red), row("second", 1, green), row("third", 0, red)}};
    overlay_content().set_panel(0, panel);
    window.present_frames(4);

    // At 315 pixels: ch 14, cw 7, rh 16; panel 0 at (24, 63).
    const int left = 24, top = 315 / 5, cell_width = 6 * 7;
    const auto texts_in_row = [&](const zelk::testing::Screenshot& shot, int index, Colour colour) {
        return pixels_of(shot, {left + 8, top + index * 16 + 8, cell_width, 14}, colour);
    };
    panel.rows[1] = row("second", 2, cyan);
    overlay_content().set_panel(0, panel);
    for (int frame = 0; frame <= static_cast<int>(chain->buffers); ++frame) {
        SCOPED_TRACE(fmt::format("a row changed, frame {}", frame));
        const auto seen = as_seen(window.read_back_next_frame());
        EXPECT_GT(texts_in_row(seen, 0, red), 10);
        EXPECT_EQ(texts_in_row(seen, 1, green), 0) << "the row as it was";
        EXPECT_GT(texts_in_row(seen, 1, cyan), 10);
        EXPECT_TRUE(looks_like(seen.at(left + 20 * 7 + 10, top + 16 + 6), band)) << "its band of style 2";
        EXPECT_GT(texts_in_row(seen, 2, red), 10);
    }

    // A row changed every frame, each time another, as a ticking panel
    // does: a buffer that missed frames gets every row it missed.
    Colour latest[3] = {red, cyan, red};
    for (int frame = 0; frame < 2 * static_cast<int>(chain->buffers) + 3; ++frame) {
        SCOPED_TRACE(fmt::format("rows changed frame after frame, frame {}", frame));
        const int changed = frame % 3;
        latest[changed] = frame % 2 == 0 ? green : red;
        panel.rows[static_cast<std::size_t>(changed)] = row(frame % 2 == 0 ? "even" : "odd", 0, latest[changed]);
        overlay_content().set_panel(0, panel);
        const auto seen = as_seen(window.read_back_next_frame());
        for (int index = 0; index < 3; ++index) {
            const Colour other = latest[index].g == green.g ? red : green;
            EXPECT_GT(texts_in_row(seen, index, latest[index]), 10) << "row " << index;
            EXPECT_EQ(texts_in_row(seen, index, other), 0) << "row " << index;
        }
    }

    panel.rows.push_back(row("fourth", 1, green));
    overlay_content().set_panel(0, panel);
    for (int frame = 0; frame <= static_cast<int>(chain->buffers); ++frame) {
        SCOPED_TRACE(fmt::format("a row added, frame {}", frame));
        const auto seen = as_seen(window.read_back_next_frame());
        EXPECT_GT(texts_in_row(seen, 3, green), 10);
        EXPECT_TRUE(looks_like(seen.at(left + 1, top + 4 * 16 + 11), panel_background)) << "the padding below it";
        EXPECT_TRUE(looks_like(seen.at(left + 1, top + 4 * 16 + 12), title_colour)) << "the bitmap's end";
    }

    panel.rows.resize(1);
    overlay_content().set_panel(0, panel);
    for (int frame = 0; frame <= static_cast<int>(chain->buffers); ++frame) {
        SCOPED_TRACE(fmt::format("rows taken away, frame {}", frame));
        const auto seen = as_seen(window.read_back_next_frame());
        EXPECT_GT(texts_in_row(seen, 0, latest[0]), 10);
        EXPECT_TRUE(looks_like(seen.at(left + 1, top + 16 + 11), panel_background)) << "one row's bitmap ends";
        for (int index = 1; index < 4; ++index)
            EXPECT_EQ(pixels_of(seen, {left, top + 16 + 12 + (index - 1) * 16, 20 * 7 + 16, 16}, title_colour), 16 * 156)
                << "where row " << index << " was";
    }
    EXPECT_THAT(messages(), Not(Contains(HasSubstr("ERROR"))));
}

INSTANTIATE_TEST_SUITE_P(Chains, ChangingRows,
                         ::testing::Values(ChainCase{Graphics::direct3d11, "discard-2"},
                                           ChainCase{Graphics::direct3d11, "flip-discard-3"},
                                           ChainCase{Graphics::direct3d12, "flip-discard-2"},
                                           ChainCase{Graphics::direct3d12, "flip-sequential-3"}),
                         chain_case_name);

class NoticesInResizedFrames : public OverlayOnScreen, public ::testing::WithParamInterface<ChainCase> {};

// A notice wider than the frame, wrapped to the frame's width: at (W - 16) / 7
// characters a row (rh 16 at 315 pixels), a row after the first two columns
// in, a path broken after a backslash. Resized narrower and back, every
// buffer of the rotation shows the rows for the width it has now, in a
// bitmap as wide as the widest of them.
TEST_P(NoticesInResizedFrames, WrapAgainToTheNewWidth) {
    const auto chain = stand_in::chain_description(GetParam().chain);
    ASSERT_TRUE(chain.has_value());
    PresentingWindow window({GetParam().graphics, 560, 315, DXGI_FORMAT_R8G8B8A8_UNORM, false, chain});
    overlay_content().add_notice({R"(saved the game to C:\users\player\AppData\Local\larp\mods-data\zelk\slot-1.sav)", "zelk",
                                  std::chrono::steady_clock::now() + 60s});
    struct Width {
        int width;
        std::vector<std::string> rows;
    };
    const Width wide{560,  // 77 columns
                     {"zelk saved the game to", R"(  C:\users\player\AppData\Local\larp\mods-data\zelk\slot-1.sav)"}};
    const Width narrow{300,  // 40 columns
                       {"zelk saved the game to", R"(  C:\users\player\AppData\Local\larp\)", R"(  mods-data\zelk\slot-1.sav)"}};
    window.present_frames(2);
    for (const Width& frame : {wide, narrow, wide}) {
        if (frame.width != window.width()) {
            window.resize(frame.width, 315);
            window.present_frames(2);
        }
        ASSERT_EQ(window.width(), frame.width);
        int columns = 0;
        for (const auto& row : frame.rows) columns = std::max(columns, static_cast<int>(row.size()));
        const Box notice = panel_box(2, columns, static_cast<int>(frame.rows.size()), frame.width, 315);
        for (int buffer = 0; buffer <= static_cast<int>(chain->buffers); ++buffer) {
            SCOPED_TRACE(fmt::format("{} pixels wide, frame {}", frame.width, buffer));
            const auto seen = as_seen(window.read_back_next_frame());
            EXPECT_EQ(inked_cells(seen, notice, static_cast<int>(frame.rows.size()), columns, 315), cells_of(frame.rows, columns));
            EXPECT_GT(pixels_of(seen, {notice.x + 8, notice.y + 8, 4 * 7, 14}, blue), 5) << "the mod's name";
            const int right = notice.x + notice.width, bottom = notice.y + notice.height;
            EXPECT_TRUE(looks_like(seen.at(right - 1, notice.y), panel_background)) << at(right - 1, notice.y, seen.at(right - 1, notice.y));
            EXPECT_TRUE(looks_like(seen.at(right, notice.y), title_colour)) << "the bitmap ends with its widest row";
            EXPECT_TRUE(looks_like(seen.at(notice.x, bottom - 1), panel_background));
            EXPECT_TRUE(looks_like(seen.at(notice.x, bottom), title_colour)) << "the bitmap ends with its last row";
        }
    }
    window.resize(narrow.width, 315);
    window.present_frames(2);
    window.shot(std::string("notice-wrapped-") + chain_case_name({GetParam(), 0}));
    EXPECT_THAT(messages(), Not(Contains(HasSubstr("ERROR"))));
}

INSTANTIATE_TEST_SUITE_P(Chains, NoticesInResizedFrames,
                         ::testing::Values(ChainCase{Graphics::direct3d11, "flip-discard-3"},
                                           ChainCase{Graphics::direct3d12, "flip-discard-2"}),
                         chain_case_name);

}  // namespace
}  // namespace vesk::gpu::testing
