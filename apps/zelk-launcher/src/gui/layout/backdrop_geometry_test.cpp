#include "gui/layout/backdrop_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zelk::gui {
namespace {

// In this window the sky is 700 high, so the horizon lies at 700; the sun's
// centre is at (800, 700 - 34) and its radius 240.
constexpr Rect window{0, 0, 1000, 1000};

struct SkyCase {
    float s;
    Rgba expected;
};

class SkyColour : public ::testing::TestWithParam<SkyCase> {};

TEST_P(SkyColour, BlendsPurpleToOrange) { EXPECT_EQ(sky_colour(GetParam().s), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Heights, SkyColour,
                         ::testing::Values(SkyCase{0, {18, 3, 36, 255}}, SkyCase{0.225f, {40, 7, 64, 255}},
                                           SkyCase{0.45f, {61, 10, 92, 255}}, SkyCase{0.8f, {163, 25, 91, 255}},
                                           SkyCase{0.88f, {200, 64, 90, 255}}, SkyCase{1, {255, 122, 89, 255}},
                                           // Outside 0...1 the ends hold.
                                           SkyCase{-1, {18, 3, 36, 255}}, SkyCase{2, {255, 122, 89, 255}}));

TEST(Scene, ScalesWithTheWindow) {
    const Scene scene = scene_of({10, 20, 1010, 620});
    EXPECT_FLOAT_EQ(scene.sky_height, 420);
    EXPECT_FLOAT_EQ(scene.horizon, 440);
    EXPECT_EQ(scene.sun_centre, (Point{810, 406}));
    EXPECT_FLOAT_EQ(scene.sun_radius, 144);
}

TEST(SkyBands, CoverTheSkyInTwentyFourOverlappingBands) {
    const Scene scene = scene_of(window);
    const auto bands = sky_bands(scene);
    EXPECT_FLOAT_EQ(bands.front().rect.top, 0);
    EXPECT_FLOAT_EQ(bands.back().rect.bottom, 700.5f);
    for (std::size_t i = 0; i + 1 < bands.size(); ++i) {
        EXPECT_FLOAT_EQ(bands[i].rect.bottom, bands[i + 1].rect.top + 0.5f);
        EXPECT_EQ(bands[i].bottom, bands[i + 1].top);  // no colour step between bands
    }
    EXPECT_EQ(bands.front().top, (Rgba{18, 3, 36, 255}));
    EXPECT_EQ(bands.back().bottom, (Rgba{255, 122, 89, 255}));
}

TEST(Stars, FollowTheFixedXorshiftSequence) {
    const Scene scene = scene_of(window);
    const auto at_start = stars(scene, 0);
    // The first three draws of xorshift32 from 0x9E3779B9: 0x510C4619, 0xE02E553E, 0x7BB98F3A.
    EXPECT_NEAR(at_start[0].centre.x, 0x510C4619 / 4294967296.0 * 1000, 1e-3);
    EXPECT_NEAR(at_start[0].centre.y, 0xE02E553E / 4294967296.0 * 0.42 * 700, 1e-3);
    const double brightness = std::sin(0x7BB98F3A / 4294967296.0 * 2 * std::numbers::pi) * 0.35 + 0.35;
    const auto grey = static_cast<std::uint8_t>(brightness * 255 + 0.5);
    EXPECT_EQ(at_start[0].colour, (Rgba{grey, grey, grey, grey}));
}

TEST(Stars, KeepTheirPlacesAndTwinkle) {
    const Scene scene = scene_of(window);
    const auto early = stars(scene, 0), later = stars(scene, 2.5f);
    int changed = 0;
    for (std::size_t i = 0; i < early.size(); ++i) {
        EXPECT_EQ(early[i].centre, later[i].centre);
        EXPECT_GE(early[i].centre.y, 0);
        EXPECT_LE(early[i].centre.y, 0.42f * 700);
        EXPECT_LE(early[i].colour.r, 179);  // brightness peaks at 0.7
        if (!(early[i].colour == later[i].colour)) ++changed;
    }
    EXPECT_GT(changed, 50);
}

TEST(SunHalo, EightRingsLargestFirst) {
    const Scene scene = scene_of(window);
    const auto halo = sun_halo(scene);
    EXPECT_FLOAT_EQ(halo.front().radius, 240 + 72);
    EXPECT_FLOAT_EQ(halo.back().radius, 240 + 9);
    EXPECT_EQ(halo.front().colour, (Rgba{9, 2, 5, 9}));
}

TEST(SunDisc, HasAFlatBottomOnTheHorizon) {
    const Scene scene = scene_of(window);
    const auto fan = sun_disc(scene);
    EXPECT_EQ(fan[0].position, (Point{800, 666}));
    EXPECT_EQ(fan[0].colour, (Rgba{255, 143, 115, 255}));
    int on_horizon = 0;
    for (std::size_t k = 1; k < fan.size(); ++k) {
        EXPECT_LE(fan[k].position.y, 700);
        if (fan[k].position.y == 700) ++on_horizon;
    }
    // R = 240 reaches 206 below the centre's 34: the lower part of the rim is cut.
    EXPECT_GT(on_horizon, 20);
    // The rim closes on itself; its top is yellow, its cut bottom orange.
    EXPECT_NEAR(fan[1].position.x, fan[97].position.x, 1e-3);
    EXPECT_NEAR(fan[1].position.y, fan[97].position.y, 1e-3);
    EXPECT_EQ(fan[73].colour, (Rgba{255, 224, 90, 255}));   // angle 3/2 pi: the top
    // Angle pi/2, pulled up to the horizon: q = (700 - (666 - 240)) / 480, 224 - 163q = 130.95.
    EXPECT_EQ(fan[25].colour.g, 131);
}

TEST(SunStripes, ThickenTowardsTheHorizonAndStopThere) {
    const Scene scene = scene_of(window);
    const auto stripes = sun_stripes(scene);
    ASSERT_GE(stripes.size(), 3u);
    EXPECT_FLOAT_EQ(stripes[0].rect.top, 666 - 0.35f * 240);
    EXPECT_FLOAT_EQ(stripes[0].rect.height(), 2);
    EXPECT_FLOAT_EQ(stripes[0].rect.left, 800 - 240 - 2);
    // The sky's colour at the stripe's top: s = 582 / 700, past 0.8.
    EXPECT_EQ(stripes[0].colour, (Rgba{177, 40, 91, 255}));
    EXPECT_FLOAT_EQ(stripes[1].rect.top, stripes[0].rect.top + 2 + 12);
    for (std::size_t i = 1; i < stripes.size(); ++i) {
        EXPECT_GT(stripes[i].rect.top, stripes[i - 1].rect.top);
        EXPECT_LE(stripes[i].rect.bottom, 700);
        EXPECT_EQ(stripes[i].colour, sky_colour(stripes[i].rect.top / 700));
    }
    EXPECT_LT(stripes.back().rect.top, 700);
}

TEST(RecedingGrid, StartsAtEvenStepsAndWrapsEvery1Over035Seconds) {
    const Scene scene = scene_of(window);
    const auto at_start = receding_grid_lines(scene, 0);
    for (int i = 0; i < 14; ++i) {
        const float s = static_cast<float>(i) / 14;
        EXPECT_NEAR(at_start[i].from.y, 700 + 300 * s * s, 1e-3);
        EXPECT_EQ(at_start[i].from.x, 0);
        EXPECT_EQ(at_start[i].to.x, 1000);
        EXPECT_FLOAT_EQ(at_start[i].width, 1.2f);
    }
    EXPECT_EQ(at_start[0].colour, (Rgba{38, 7, 22, 38}));  // f = 0.15
    // One period later every line sits where a line sat at the start (or at
    // the bottom edge, where the last one arrives).
    for (const Segment& line : receding_grid_lines(scene, 1 / 0.35f)) {
        float nearest = std::abs(line.from.y - 1000);
        for (const Segment& start : at_start) nearest = std::min(nearest, std::abs(line.from.y - start.from.y));
        EXPECT_LT(nearest, 0.05f);
    }
    const auto moved = receding_grid_lines(scene, 1.0f);
    EXPECT_GT(moved[3].from.y, at_start[3].from.y);
}

TEST(ConvergingGrid, FansOutFromTheSunsCentreLine) {
    const Scene scene = scene_of(window);
    const auto lines = converging_grid_lines(scene);
    EXPECT_EQ(lines[18].from, (Point{800, 700}));
    EXPECT_EQ(lines[18].to, (Point{800, 1000}));
    EXPECT_EQ(lines[0].from, (Point{800 - 18 * 18, 700}));
    EXPECT_EQ(lines[36].to, (Point{800 + 150 * 18, 1000}));
    EXPECT_EQ(lines[5].colour, (Rgba{17, 92, 97, 97}));
}

TEST(Palm, GrowsFromItsBaseToALeaningCrown) {
    const PalmShape palm = palm_shape({500, 1006}, 400, -0.22f, 0);
    // 18 trunk pieces, 9 ring marks, 8 fronds of 14 pieces with 12 leaflets each.
    ASSERT_EQ(palm.segments.size(), 18u + 9u + 8u * (14u + 12u));
    EXPECT_EQ(palm.segments[0].from, (Point{500, 1006}));
    EXPECT_FLOAT_EQ(palm.segments[0].width, 15);
    EXPECT_NEAR(palm.crown.centre.x, 500 - 0.22f * 400, 1e-3);
    EXPECT_NEAR(palm.crown.centre.y, 606, 1e-3);
    EXPECT_FLOAT_EQ(palm.crown.radius, 6);
    EXPECT_EQ(palm.crown.colour, (Rgba{9, 0, 20, 255}));
    // The first frond (angle -2.9, no sway at time 0) ends 0.36 S away, drooping 0.55 of that.
    const Segment& last_piece = palm.segments[27 + 13 + 0];
    const float length = 400 * 0.36f;
    EXPECT_NEAR(last_piece.to.x, palm.crown.centre.x + std::cos(-2.9f) * length, 1e-2);
    EXPECT_NEAR(last_piece.to.y, palm.crown.centre.y + std::sin(-2.9f) * length + 0.55f * length, 1e-2);
    EXPECT_FLOAT_EQ(last_piece.width, 1);
}

TEST(Palm, SwaysWithTime) {
    const PalmShape still = palm_shape({0, 0}, 300, 0.28f, 0);
    const PalmShape swayed = palm_shape({0, 0}, 300, 0.28f, 1.7f);
    EXPECT_EQ(still.segments[0], swayed.segments[0]);  // the trunk stands
    EXPECT_NE(still.segments.back().to, swayed.segments.back().to);
}

TEST(Palm, TheScenesTwoPalmsStandOnTheBottomEdge) {
    const auto palms = scene_palms(scene_of(window), 0);
    EXPECT_EQ(palms[0].segments[0].from, (Point{960, 1006}));
    EXPECT_EQ(palms[1].segments[0].from, (Point{660, 1006}));
    EXPECT_NEAR(palms[0].crown.centre.y, 1006 - 780, 1e-3);
    EXPECT_NEAR(palms[1].crown.centre.y, 1006 - 520, 1e-3);
}

}  // namespace
}  // namespace zelk::gui
