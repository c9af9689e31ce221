// The overlay in real frames: a window of this process presents through
// Direct3D 11 or 12 with the frame hooks in place, and screenshots of it
// show the panels and notices where players see them, in their colours.
#include "overlay_screen_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <thread>

namespace vesk::gpu::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using zelk::testing::Colour;
using zelk::testing::colour_distance;
using zelk::testing::Screenshot;

struct FrameCase {
    const char* name;
    Graphics graphics;
    DXGI_FORMAT format;
    bool legacy_swap_chain;
};

class PanelsInFrames : public OverlayOnScreen, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(PanelsInFrames, ShowWhereAndHowThePartSays) {
    const FrameCase& frame = GetParam();
    PresentingWindow window({frame.graphics, 560, 315, frame.format, frame.legacy_swap_chain});
    show_the_test_content();
    window.present_for(400ms);
    const auto shot = window.shot(std::string("overlay-") + frame.name);
    expect_the_test_content(shot, window.width(), window.height());
    EXPECT_THAT(messages(), ElementsAre(" INFO vesk_gpu::frame: frame: swap chain creation hooked",
                                        " INFO vesk_gpu::frame: frame: a swap chain made; its presents hooked (1 kinds so far)",
                                        fmt::format(" INFO vesk_gpu::frame: frame: first panels drawn into a {}x{} frame, "
                                                    "format {}",
                                                    window.width(), window.height(), static_cast<int>(frame.format)),
                                        " INFO vesk_gpu::overlay: overlay: panel 0 and panel 1 and 1 notice shown, 5 rows"));
}

INSTANTIATE_TEST_SUITE_P(
    Backbuffers, PanelsInFrames,
    ::testing::Values(FrameCase{"d3d11-r8g8b8a8", Graphics::direct3d11, DXGI_FORMAT_R8G8B8A8_UNORM, false},
                      FrameCase{"d3d11-r8g8b8a8-srgb", Graphics::direct3d11, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, false},
                      FrameCase{"d3d11-b8g8r8a8", Graphics::direct3d11, DXGI_FORMAT_B8G8R8A8_UNORM, false},
                      FrameCase{"d3d11-b8g8r8a8-srgb", Graphics::direct3d11, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, false},
                      FrameCase{"d3d11-create-swap-chain", Graphics::direct3d11, DXGI_FORMAT_R8G8B8A8_UNORM, true},
                      FrameCase{"d3d12-r8g8b8a8", Graphics::direct3d12, DXGI_FORMAT_R8G8B8A8_UNORM, false},
                      FrameCase{"d3d12-b8g8r8a8", Graphics::direct3d12, DXGI_FORMAT_B8G8R8A8_UNORM, false},
                      FrameCase{"d3d12-create-swap-chain", Graphics::direct3d12, DXGI_FORMAT_B8G8R8A8_UNORM, true}),
    [](const ::testing::TestParamInfo<FrameCase>& frame) {
        std::string name = frame.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

class ResizedFrames : public OverlayOnScreen, public ::testing::WithParamInterface<Graphics> {};

// A taller frame: a larger font, and every picture moves with the frame's
// edges. The copy resources are let go around ResizeBuffers.
TEST_P(ResizedFrames, MoveAndScaleThePictures) {
    PresentingWindow window({GetParam(), 560, 315});
    show_the_test_content();
    window.present_for(300ms);
    const std::string name = name_of(GetParam());
    expect_the_test_content(window.shot("resize-before-" + name), window.width(), window.height());
    window.resize(480, 960);
    window.present_for(400ms);
    ASSERT_EQ(window.height(), 960);
    ASSERT_EQ(char_height(960), 16);
    expect_the_test_content(window.shot("resize-after-" + name), window.width(), window.height());
    EXPECT_THAT(messages(), Not(Contains(HasSubstr("ERROR"))));
}

INSTANTIATE_TEST_SUITE_P(Graphics, ResizedFrames, ::testing::Values(Graphics::direct3d11, Graphics::direct3d12));

TEST_F(OverlayOnScreen, NoticesGoWhenTheyExpire) {
    PresentingWindow window({Graphics::direct3d11, 560, 315});
    show_the_test_content(1500ms);
    window.present_for(300ms);
    const Box notice = panel_box(2, 10, 1, window.width(), window.height());
    const auto shown = window.shot("notice-shown");
    ASSERT_TRUE(looks_like(shown.at(notice.x + 1, notice.y + 1), panel_background));
    std::this_thread::sleep_for(1500ms);
    window.present_for(300ms);
    const auto gone = window.shot("notice-gone");
    for (int y = notice.y; y < notice.y + notice.height; y += 3)
        for (int x = notice.x; x < notice.x + notice.width; x += 3)
            ASSERT_TRUE(looks_like(gone.at(x, y), title_colour)) << at(x, y, gone.at(x, y));
    EXPECT_TRUE(looks_like(gone.at(30, 315 / 5 + 2), panel_background)) << "the panels stay";
}

// Swap chains of both kinds let go, one after another, with the overlay on
// them: a release through the hooked entry answers the count it left, and
// the last one ends the swap chain with no error.
TEST_F(OverlayOnScreen, SwapChainsGoAwayWithTheOverlayOnThem) {
    show_the_test_content();
    for (const Graphics graphics : {Graphics::direct3d11, Graphics::direct3d12, Graphics::direct3d11}) {
        PresentingWindow window({graphics, 200, 120});
        window.present_for(100ms);
        IDXGISwapChain* const swap_chain = window.swap_chain();
        const ULONG held = swap_chain->AddRef();
        EXPECT_EQ(swap_chain->Release(), held - 1);
    }
    EXPECT_THAT(messages(), Not(Contains(HasSubstr("ERROR"))));
}

TEST_F(OverlayOnScreen, CountsEachKindOfSwapChainOnce) {
    {
        PresentingWindow first({Graphics::direct3d11, 200, 120});
        PresentingWindow second({Graphics::direct3d11, 200, 120, DXGI_FORMAT_R8G8B8A8_UNORM, true});
    }
    PresentingWindow third({Graphics::direct3d12, 200, 120});
    const auto lines = messages();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         " INFO vesk_gpu::frame: frame: a swap chain made; its presents hooked (1 kinds so far)"),
              1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         " INFO vesk_gpu::frame: frame: a swap chain made; its presents hooked (2 kinds so far)"),
              1);
}

class ExtremePanels : public OverlayOnScreen, public ::testing::WithParamInterface<Graphics> {};

// Values that set_panel never lets through, straight into the content, in a
// frame smaller than any panel: everything is cut at the frame's edges.
TEST_P(ExtremePanels, StayInsideTinyFrames) {
    Panel extreme{65535, {}};
    for (int row = 0; row < 300; ++row) {
        PanelRow line{{}, static_cast<std::uint8_t>(row % 7)};
        for (int part = 0; part < 20; ++part)
            line.parts.push_back({std::string(300, 'W'), static_cast<std::uint16_t>(65535 - part * 3000),
                                  static_cast<std::uint8_t>(part * 31), 255, 0, 255});
        extreme.rows.push_back(line);
    }
    overlay_content().set_panel(0, extreme);
    overlay_content().set_panel(1, extreme);
    for (int notice = 0; notice < 20; ++notice)
        overlay_content().add_notice({std::string(5000, 'N'), std::string(300, 'm'), std::chrono::steady_clock::now() + 60s});
    // Wine keeps a window at least 108 pixels wide.
    PresentingWindow window({GetParam(), 60, 40});
    window.present_for(300ms);
    const std::string first = fmt::format("first panels drawn into a {}x{} frame", window.width(), window.height());
    window.resize(33, 17);
    window.present_for(300ms);
    ASSERT_LE(window.height(), 17);
    const auto shot = window.shot(GetParam() == Graphics::direct3d12 ? "extreme-d3d12" : "extreme-d3d11");
    EXPECT_THAT(messages(), Not(Contains(HasSubstr("ERROR"))));
    EXPECT_THAT(messages(), Contains(HasSubstr(first)));
    EXPECT_GT(pixels_of(shot, {0, 0, window.width(), window.height()}, panel_background), 0);
}

INSTANTIATE_TEST_SUITE_P(Graphics, ExtremePanels, ::testing::Values(Graphics::direct3d11, Graphics::direct3d12));

}  // namespace
}  // namespace vesk::gpu::testing
