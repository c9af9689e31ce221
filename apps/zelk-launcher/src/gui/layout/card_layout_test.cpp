#include "gui/layout/card_layout.h"

#include "gui/layout/colour.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelk::gui {
namespace {

struct CardCase {
    float width;
    float expected_card_width;
};

class CardRect : public ::testing::TestWithParam<CardCase> {};

TEST_P(CardRect, Is58PercentWideUpTo620AndKeepsItsMargins) {
    const Rect window{10, 20, 10 + GetParam().width, 20 + 640};
    const Rect card = card_rect(window);
    EXPECT_FLOAT_EQ(card.left, 38);
    EXPECT_FLOAT_EQ(card.top, 138);
    EXPECT_FLOAT_EQ(card.bottom, 632);
    EXPECT_NEAR(card.width(), GetParam().expected_card_width, 1e-3);
    EXPECT_EQ(card_content_rect(card), (Rect{56, 156, card.right - 18, 614}));
}

INSTANTIATE_TEST_SUITE_P(Widths, CardRect,
                         ::testing::Values(CardCase{900, 522}, CardCase{980, 568.4f}, CardCase{1068, 619.44f},
                                           CardCase{1069, 620}, CardCase{1920, 620}));

struct LabelFitCase {
    const char* name;
    float width_at_14;
    float expected_size;
};

class ButtonLabel : public ::testing::TestWithParam<LabelFitCase> {};

// A 120 px button leaves its label 100 px.
TEST_P(ButtonLabel, KeepsItsSizeOrShrinksToFit) {
    EXPECT_FLOAT_EQ(fitted_label_size(14, GetParam().width_at_14, {300, 0, 420, 42}), GetParam().expected_size);
}

INSTANTIATE_TEST_SUITE_P(Widths, ButtonLabel,
                         ::testing::Values(LabelFitCase{"Narrower", 60, 14}, LabelFitCase{"ExactlyTheRoom", 100, 14},
                                           LabelFitCase{"Wider", 112, 12.5f}, LabelFitCase{"TwiceTheRoom", 200, 7},
                                           LabelFitCase{"Empty", 0, 14}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ButtonLabel, HasNoRoomInAButtonNarrowerThanItsMargins) {
    EXPECT_FLOAT_EQ(fitted_label_size(14, 50, {0, 0, 15, 42}), 0);
}

TEST(HaloRings, GrowOutwardsAndFade) {
    const Rect rect{100, 100, 200, 150};
    const auto rings = halo_rings(rect, 12, palette::accent, 0.35f);
    // d = 1: alpha 46 * 0.35 = 16.1, truncated to 16; every channel times 16/255.
    EXPECT_EQ(rings[0].colour, (Rgba{16, 3, 9, 16}));
    EXPECT_EQ(rings[0].rect, rect.grown(2.5f));
    EXPECT_FLOAT_EQ(rings[0].corner_radius, 15);  // round(14.5)
    // d = 6: alpha 2.68 truncated to 2.
    EXPECT_EQ(rings[5].colour, (Rgba{2, 0, 1, 2}));
    EXPECT_EQ(rings[5].rect, rect.grown(15));
    EXPECT_FLOAT_EQ(rings[5].corner_radius, 27);
    for (std::size_t i = 1; i < rings.size(); ++i) EXPECT_LE(rings[i].colour.a, rings[i - 1].colour.a);
}

TEST(HaloRings, ClampAStrongIntensityToFullAlpha) {
    const auto rings = halo_rings({0, 0, 10, 10}, 250, palette::white, 10.0f);
    EXPECT_EQ(rings[0].colour, (Rgba{255, 255, 255, 255}));
    EXPECT_FLOAT_EQ(rings[5].corner_radius, 255);
}

struct LookCase {
    const char* name;
    Rgba colour;
    bool primary;
    bool enabled;
    bool hovered;
    float t;
    ButtonLook expected;
};

class ButtonLooks : public ::testing::TestWithParam<LookCase> {};

TEST_P(ButtonLooks, FollowTheButtonsState) {
    const auto& c = GetParam();
    const ButtonLook look = zelk_button_look(c.colour, c.primary, c.enabled, c.hovered, c.t);
    EXPECT_EQ(look.colour, c.expected.colour);
    EXPECT_NEAR(look.halo_intensity, c.expected.halo_intensity, 1e-5);
    // Rounding of exact halves may go either way in 32-bit floats.
    EXPECT_NEAR(look.fill.r, c.expected.fill.r, 1);
    EXPECT_NEAR(look.fill.g, c.expected.fill.g, 1);
    EXPECT_NEAR(look.fill.b, c.expected.fill.b, 1);
    EXPECT_EQ(look.fill.a, c.expected.fill.a);
    EXPECT_EQ(look.highlight, c.expected.highlight);
    EXPECT_EQ(look.label_colour, c.expected.label_colour);
    EXPECT_EQ(look.label_size, c.expected.label_size);
}

constexpr Rgba secondary_fill{6, 0, 16, 200};
// A primary button's label is white, however the button looks.
constexpr Rgba white_label{255, 255, 255, 255};

INSTANTIATE_TEST_SUITE_P(
    States, ButtonLooks,
    ::testing::Values(
        // The pulse at t = 0: (0 + 0.75) * 0.6; the fill moves 35 % towards (179, 18, 107).
        LookCase{"PrimaryIdle", palette::accent, true, true, false, 0,
                 {palette::accent, 0.45f, {228, 36, 133, 255}, true, white_label, 24}},
        LookCase{"PrimaryPulsePeak", palette::accent, true, true, false, std::acos(0.0f) / 2.2f,
                 {palette::accent, 0.6f, {228, 36, 133, 255}, true, white_label, 24}},
        LookCase{"PrimaryHovered", palette::accent, true, true, true, 0,
                 {palette::accent, 0.9f, {247, 43, 143, 255}, true, white_label, 24}},
        // Disabled primary: dimmed colour, yet the label stays white.
        LookCase{"PrimaryDisabled", palette::accent, true, false, true, 0,
                 {{89, 16, 51, 89}, 0.3f, {121, 17, 71, 255}, true, white_label, 24}},
        LookCase{"SecondaryIdle", palette::cyan, false, true, false, 3,
                 {palette::cyan, 0.3f, secondary_fill, false, palette::cyan, 14}},
        LookCase{"SecondaryHovered", palette::muted, false, true, true, 0,
                 {palette::muted, 0.9f, secondary_fill, false, palette::muted, 14}},
        // Disabled secondary: the label takes the dimmed colour.
        LookCase{"SecondaryDisabled", palette::cyan, false, false, false, 0,
                 {{16, 85, 89, 89}, 0.3f, secondary_fill, false, {16, 85, 89, 89}, 14}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ButtonRow, SplitsTheFreeWidthIntoThreeButtons) {
    const ButtonRow row = button_row(100, 600, 400);
    EXPECT_EQ(row.play, (Rect{100, 400, 320, 450}));
    EXPECT_EQ(row.install_only, (Rect{332, 404, 477, 446}));
    EXPECT_EQ(row.mods_folder, (Rect{489, 404, 600, 446}));
    EXPECT_EQ(button_highlight_rect(row.play), (Rect{103, 403, 317, 425}));
}

TEST(TagPill, SitsInTheRowsTopRightCorner) {
    const Rect pill = tag_pill_rect({10, 100, 500, 150}, {40, 13});
    EXPECT_EQ(pill, (Rect{434, 108, 488, 127}));
    EXPECT_EQ(tag_text_position(pill), (Point{441, 111}));
    EXPECT_EQ(tag_pill_fill(palette::ok_green), (Rgba{15, 41, 25, 41}));
}

TEST(RunnerRowFill, ShowsChoiceAndHover) {
    EXPECT_EQ(runner_row_fill(RowLook::Chosen), (Rgba{46, 8, 27, 46}));
    EXPECT_EQ(runner_row_fill(RowLook::Hovered), (Rgba{14, 14, 14, 14}));
    EXPECT_EQ(runner_row_fill(RowLook::Plain), (Rgba{6, 6, 6, 6}));
}

// Under the buttons, in the card's margin of 18: right-aligned with the
// contents, centred on the margin's height.
TEST(CardCornerText, EndsAtTheContentsRightInTheMarginUnderThem) {
    const Rect card{28, 118, 596, 612};
    EXPECT_EQ(card_corner_text_position(card, {100, 12}), (Point{478, 597}));
}

std::vector<std::string> numbered(const char* prefix, int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back(prefix + std::to_string(i));
    return lines;
}

// The result message's lines, none cut.
std::vector<FittedText> message_of(const std::vector<std::string>& lines) {
    std::vector<FittedText> message;
    for (const std::string& line : lines) message.push_back({line, false});
    return message;
}

// Free space 300 high: B = 242, the box from 150 to 230, lines no higher than 152.
constexpr Rect roomy{0, 0, 400, 300};

TEST(MessageBox, StacksTheMessageAboveTheButtonsAndTheNewestActivityAboveIt) {
    const auto layout = message_box_layout(roomy, message_of({"first", "second"}), numbered("line ", 5));
    EXPECT_TRUE(layout.has_box);
    EXPECT_FLOAT_EQ(layout.button_line, 242);
    EXPECT_EQ(layout.box, (Rect{0, 150, 400, 230}));
    EXPECT_EQ(layout.busy_position, (Point{8, 156}));
    const std::vector<PlacedLine> expected = {
        {BoxLineKind::Message, "second", 209},     {BoxLineKind::Message, "first", 194},
        {BoxLineKind::Activity, "line 5", 180, 4}, {BoxLineKind::Activity, "line 4", 166, 3},
        {BoxLineKind::Activity, "line 3", 152, 2},  // line 2 would sit at 138: cut with everything older
    };
    EXPECT_EQ(layout.lines, expected);
}

TEST(MessageBox, AMessageTallerThanTheBoxKeepsItsLastLines) {
    const auto layout = message_box_layout(roomy, message_of(numbered("m", 8)), numbered("a", 3));
    std::vector<std::string> shown;
    for (const auto& line : layout.lines) {
        EXPECT_EQ(line.kind, BoxLineKind::Message);
        shown.push_back(line.text);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"m8", "m7", "m6", "m5"}));
}

TEST(MessageBox, CutsLongActivityLines) {
    const auto layout = message_box_layout(roomy, {}, {std::string(83, 'x')});
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_EQ(layout.lines[0].text, std::string(81, 'x') + "\u2026");
    EXPECT_TRUE(layout.lines[0].cut);
    EXPECT_FLOAT_EQ(layout.lines[0].y, 210);
    EXPECT_FALSE(message_box_layout(roomy, {}, {std::string(82, 'x')}).lines.at(0).cut);
}

// A box 400 wide leaves 384 for a line: 64 characters 6 wide. The line of
// 82 characters the rule keeps whole is cut to the box at a word's end; the
// one it cuts at 81 is cut again, and either shows it was cut.
TEST(MessageBox, FitsActivityLinesToTheBoxWithTheirFont) {
    const auto six_per_character = [](std::string_view text) {
        float width = 0;
        for (unsigned char byte : text) width += (byte & 0xC0) == 0x80 ? 0 : 6;
        return width;
    };
    const std::string words = "Runner started with the bundled Zelk host. Startup errors: C:\\users\\Annie\\zelk.log";
    ASSERT_EQ(words.size(), 82u);
    const std::string short_line = "Zelk build 7 is up to date.";
    const auto layout = message_box_layout(roomy, {}, {words, std::string(90, 'x'), short_line}, std::nullopt,
                                           six_per_character);
    const std::vector<PlacedLine> expected = {
        {BoxLineKind::Activity, short_line, 210, 2, false},
        {BoxLineKind::Activity, std::string(63, 'x') + "\u2026", 196, 1, true},
        {BoxLineKind::Activity, "Runner started with the bundled Zelk host. Startup errors\u2026", 182, 0, true},
    };
    EXPECT_EQ(layout.lines, expected);
}

TEST(MessageBox, DrawsNoLinesWhenTheSpaceIsTooSmall) {
    // B = 42: the box would run from 44 down to 30.
    const auto layout = message_box_layout({0, 40, 400, 100}, message_of({"message"}), {"activity"});
    EXPECT_FALSE(layout.has_box);
    EXPECT_TRUE(layout.lines.empty());
    EXPECT_EQ(layout.busy_position, (Point{8, 50}));
    EXPECT_FALSE(message_box_layout({0, 40, 400, 100}, {}, {"activity"}, Point{70, 13}).download)
        << "a download bar without a box";
}

TEST(MessageBox, PutsADownloadBarUnderTheBusyLineAndKeepsTheActivityBelowIt) {
    const auto layout = message_box_layout(roomy, {}, numbered("line ", 5), Point{70, 13});
    ASSERT_TRUE(layout.download);
    EXPECT_EQ(layout.busy_position, (Point{8, 156}));
    // 25 under the box's top, 4 high, from the lines' margin to 10 short of
    // the figures, which end 8 from the box's right, centred on the bar.
    EXPECT_EQ(layout.download->track, (Rect{8, 175, 312, 179}));
    EXPECT_EQ(layout.download->figures_position, (Point{322, 170.5f}));
    const std::vector<PlacedLine> expected = {
        {BoxLineKind::Activity, "line 5", 210, 4},
        {BoxLineKind::Activity, "line 4", 196, 3},
        {BoxLineKind::Activity, "line 3", 182, 2},  // line 2 at 168 would cross the bar
    };
    EXPECT_EQ(layout.lines, expected);
}

struct FillCase {
    const char* name;
    std::optional<float> fraction;
    float t;
    float left;
    float right;
};

class DownloadBarFill : public ::testing::TestWithParam<FillCase> {};

// A track 200 wide from x = 100: a sliding piece is 60 wide and travels 140.
TEST_P(DownloadBarFill, CoversWhatArrivedOrSlidesWithoutAFraction) {
    const Rect track{100, 10, 300, 14};
    const Rect fill = download_bar_fill(track, GetParam().fraction, GetParam().t);
    EXPECT_NEAR(fill.left, GetParam().left, 1e-3);
    EXPECT_NEAR(fill.right, GetParam().right, 1e-3);
    EXPECT_EQ(fill.top, track.top);
    EXPECT_EQ(fill.bottom, track.bottom);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadBarFill,
    ::testing::Values(FillCase{"Nothing", 0.0f, 5, 100, 100}, FillCase{"Half", 0.5f, 5, 100, 200},
                      FillCase{"All", 1.0f, 5, 100, 300}, FillCase{"BeyondAll", 1.5f, 5, 100, 300},
                      FillCase{"SlidingAtStart", std::nullopt, 0, 100, 160},
                      FillCase{"SlidingHalfWayAcross", std::nullopt, 0.6f, 170, 230},
                      FillCase{"SlidingAtTheFarEnd", std::nullopt, 1.2f, 240, 300},
                      FillCase{"SlidingHalfWayBack", std::nullopt, 1.8f, 170, 230},
                      FillCase{"SlidingBackAtStart", std::nullopt, 2.4f, 100, 160}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(DownloadBarFill, SlidesWithoutJumpsAndStaysOnTheTrack) {
    const Rect track{100, 10, 300, 14};
    float previous = download_bar_fill(track, std::nullopt, 0).left;
    for (int frame = 1; frame <= 300; ++frame) {  // ten seconds at 30 frames a second
        const Rect fill = download_bar_fill(track, std::nullopt, static_cast<float>(frame) / 30);
        EXPECT_GE(fill.left, track.left);
        EXPECT_LE(fill.right, track.right);
        EXPECT_LE(std::abs(fill.left - previous), 140 / 1.2f / 30 + 1e-3) << "frame " << frame;
        previous = fill.left;
    }
}

}  // namespace
}  // namespace zelk::gui
