/*
 * Checks the rounding, fading and unmultiplying of channels, first on chosen values and then by
 * walking through every valid pair of alpha and channel. Whole colours are compared with Rgba's
 * defaulted equality, so all four channels have to match.
 */
#include "gui/layout/colour.h"

#include <gtest/gtest.h>

namespace zelk::gui {
namespace {

TEST(Colour, ChannelsRoundHalfUpAndClamp) {
    // 16.49 + 0.5 = 16.99 truncates to 16, while 16.5 + 0.5 reaches 17 exactly.
    EXPECT_EQ(channel_from(16.49f), 16);
    EXPECT_EQ(channel_from(16.5f), 17);
    EXPECT_EQ(channel_from(-3.0f), 0);
    EXPECT_EQ(channel_from(300.0f), 255);
}

TEST(Colour, ScalingFadesAlphaWithTheLight) {
    // 255 * 0.16 = 40.8 becomes 41, 46 * 0.16 = 7.36 becomes 7 and 147 * 0.16 = 23.52 becomes 24.
    EXPECT_EQ(scaled(palette::accent, 0.16f), (Rgba{41, 7, 24, 41}));
    EXPECT_EQ(scaled(palette::cyan, 0.0f), (Rgba{0, 0, 0, 0}));
}

struct StraightCase {
    Rgba premultiplied;
    Rgba straight;
};

class StraightAlpha : public ::testing::TestWithParam<StraightCase> {};

TEST_P(StraightAlpha, UnmultipliesEveryChannel) {
    EXPECT_EQ(straight_from_premultiplied(GetParam().premultiplied), GetParam().straight);
}

// In the second case 8 * 255 / 46 = 44.3 gives 44 and 27 * 255 / 46 = 149.7 gives 150.
INSTANTIATE_TEST_SUITE_P(Colours, StraightAlpha,
                         ::testing::Values(StraightCase{{255, 46, 147, 255}, {255, 46, 147, 255}},
                                           StraightCase{{46, 8, 27, 46}, {255, 44, 150, 46}},
                                           StraightCase{{9, 2, 5, 9}, {255, 57, 142, 9}},
                                           StraightCase{{0, 0, 0, 120}, {0, 0, 0, 120}},
                                           StraightCase{{14, 14, 14, 14}, {255, 255, 255, 14}},
                                           // Light brighter than its coverage cannot be straight: it saturates.
                                           StraightCase{{200, 0, 0, 100}, {255, 0, 0, 100}},
                                           StraightCase{{7, 7, 7, 0}, {0, 0, 0, 0}}));

// Blending the straight colour as straight alpha must give the premultiplied
// light back, for every valid premultiplied channel, or the window's
// colours drift from the palette.
TEST(StraightAlphaRoundTrip, GivesThePremultipliedLightBackForEveryValidPair) {
    for (int alpha = 1; alpha <= 255; ++alpha) {
        for (int channel = 0; channel <= alpha; ++channel) {
            // Red stands for green and blue too, since one lambda unmultiplies all three.
            const Rgba straight = straight_from_premultiplied(
                {static_cast<std::uint8_t>(channel), 0, 0, static_cast<std::uint8_t>(alpha)});
            const double light = straight.r * alpha / 255.0;
            // Rounding to a byte errs by at most 0.5, and multiplying by alpha / 255 can't enlarge
            // that, so 0.5 bounds every pair.
            ASSERT_NEAR(light, channel, 0.5) << "channel " << channel << " alpha " << alpha;
        }
    }
}

}  // namespace
}  // namespace zelk::gui
