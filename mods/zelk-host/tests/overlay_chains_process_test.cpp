// The overlay in the stand-in title's swap chains of every kind a game
// makes: each row of the table is a chain description of the title (swap
// effect, buffer count, waitable or not), a back buffer format and the
// changes its buffers then go through (ResizeBuffers with another count,
// another format, another size); the test mod's panels and notice show in
// the title's window after each of them.
#include "overlay_test_content.h"
#include "title_on_screen.h"

#include "zelk/platform/windows_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <vector>

namespace zelk::host::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using vesk::gpu::testing::band;
using vesk::gpu::testing::expect_the_test_content;
using vesk::gpu::testing::looks_like;
using vesk::gpu::testing::panel_background;
using vesk::gpu::testing::panel_box;

// Sizes stay inside the display: the window opens at x = 1000 of 1600.
struct BufferChange {
    int width, height;
    const char* buffers_and_format;
    // Whether a screenshot shows the frame's colours: Wine shows a
    // half-float buffer's linear values as they are, darker than a game's
    // display does, so such frames are seen by the overlay's in-process
    // tests, which read them back.
    bool shown_as_meant;
};

struct ChainCase {
    const char* name;
    const wchar_t* graphics;
    const wchar_t* swap_chain;
    const wchar_t* back_buffer;
    int format;  // the DXGI format the first drawing names
    bool shown_as_meant;
    std::vector<BufferChange> changes;
};

// A screenshot once the title's frames show the test content's panel 0
// (its corner in the bitmap's fill, its first row's band) in a frame of
// this size: Wine brings what was presented to the display later under
// load. A generous limit that only frames without the overlay reach.
zelk::testing::Screenshot shot_of_the_content(const TitleOnScreen& screen, const std::string& name, int width, int height) {
    const auto left = panel_box(0, 24, 3, width, height);
    const int rh = vesk::gpu::testing::char_height(height) + 2;
    for (int attempt = 1;; ++attempt) {
        auto shot = screen.shot(name);
        if ((looks_like(shot.at(left.x, left.y), panel_background) &&
             looks_like(shot.at(left.x + left.width - 3, left.y + 6 + rh / 2), band)) ||
            attempt == 100)
            return shot;
    }
}

class OverlayInChains : public ::testing::TestWithParam<ChainCase> {};

TEST_P(OverlayInChains, FollowsEveryChangeOfTheBuffers) {
    const ChainCase& c = GetParam();
    ProbeFolders folders;
    TitleOnScreen screen(folders, {.graphics = c.graphics, .back_buffer = c.back_buffer, .swap_chain = c.swap_chain});
    ASSERT_TRUE(screen.title().wait_for_message("frame: swap chain creation hooked").has_value());
    screen.show_screen();
    const auto made = screen.wait_for_event("swap_chain");
    ASSERT_TRUE(made.has_value());
    ASSERT_TRUE((*made)["made"].get<bool>()) << made->dump();
    EXPECT_EQ((*made)["chain"], platform::utf8_from_wide(c.swap_chain));
    ASSERT_TRUE(screen.title().wait_for_message("overlay: panel 0 and panel 1 and 1 notice shown, 5 rows").has_value());
    if (c.shown_as_meant)
        expect_the_test_content(shot_of_the_content(screen, fmt::format("chain-{}", c.name), 560, 315), 560, 315);

    int step = 0;
    for (const BufferChange& change : c.changes) {
        SCOPED_TRACE(fmt::format("{}x{} {}", change.width, change.height, change.buffers_and_format));
        screen.resize(change.width, change.height, change.buffers_and_format);
        const RECT client = screen.client();
        const int width = client.right - client.left, height = client.bottom - client.top;
        ASSERT_EQ(height, change.height);
        if (change.shown_as_meant)
            expect_the_test_content(shot_of_the_content(screen, fmt::format("chain-{}-{}", c.name, ++step), width, height),
                                    width, height);
    }
    const auto result = screen.title().stop();
    EXPECT_THAT(result.messages(),
                Contains(HasSubstr(fmt::format("frame: first panels drawn into a 560x315 frame, format {}", c.format))));
    EXPECT_THAT(result.messages(), Not(Contains(HasSubstr("panels not drawn"))));
    EXPECT_THAT(result.messages(), Not(Contains(HasSubstr("ERROR"))));
}

INSTANTIATE_TEST_SUITE_P(
    Chains, OverlayInChains,
    ::testing::Values(
        ChainCase{"d3d11_flip_sequential_3", L"d3d11", L"flip-sequential-3", L"r8g8b8a8", 28, true,
                  {{560, 315, "buffers=2", true}, {560, 400, "buffers=3 format=r10g10b10a2", true},
                   {560, 315, "format=r16g16b16a16-float", false}, {480, 960, "format=b8g8r8a8", true}}},
        ChainCase{"d3d11_discard_2_ten_bits", L"d3d11", L"discard-2", L"r10g10b10a2", 24, true,
                  {{560, 315, "buffers=3 format=r8g8b8a8", true}}},
        ChainCase{"d3d12_flip_discard_3", L"d3d12", L"flip-discard-3", L"r8g8b8a8", 28, true,
                  {{560, 315, "buffers=2", true}, {560, 400, "buffers=4 format=r10g10b10a2", true}}},
        ChainCase{"d3d12_flip_discard_2_waitable", L"d3d12", L"flip-discard-2-waitable", L"b8g8r8a8", 87, true,
                  {{560, 315, "buffers=3", true}, {480, 960, "format=r8g8b8a8", true}}},
        ChainCase{"d3d12_flip_sequential_3_half_floats", L"d3d12", L"flip-sequential-3", L"r16g16b16a16-float", 10, false,
                  {{560, 315, "buffers=2 format=r8g8b8a8", true}}}),
    [](const ::testing::TestParamInfo<ChainCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace zelk::host::testing
