// The overlay's drawing rules without the OS: font size, bitmap sizes and
// places, row backgrounds, text places and colours, the notices' rows, and
// that no value a mod can give puts a rectangle or a text outside its bitmap.
#include "vesk/gpu/overlay_layout.h"
#include "vesk/gpu/overlay_pixels.h"
#include "zelk/text/utf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <vector>

namespace vesk::gpu {
namespace {

using ::testing::ElementsAre;

Panel panel_of(std::uint16_t columns, std::size_t rows, std::uint8_t style = 0) {
    Panel panel{columns, {}};
    for (std::size_t i = 0; i < rows; ++i) panel.rows.push_back({{{"row", 0, 0}}, style});
    return panel;
}

struct MetricsCase {
    int frame_height;
    FontMetrics metrics;
};

class FontSize : public ::testing::TestWithParam<MetricsCase> {};

TEST_P(FontSize, IsFourteenOrASixtiethOfTheHeight) {
    EXPECT_EQ(font_metrics({1280, GetParam().frame_height}), GetParam().metrics) << GetParam().frame_height;
}

INSTANTIATE_TEST_SUITE_P(Heights, FontSize,
                         ::testing::Values(MetricsCase{0, {14, 7, 16}}, MetricsCase{720, {14, 7, 16}},
                                           MetricsCase{899, {14, 7, 16}}, MetricsCase{900, {15, 7, 17}},
                                           MetricsCase{1440, {24, 12, 26}}, MetricsCase{2160, {36, 18, 38}},
                                           MetricsCase{-5, {14, 7, 16}}));

struct SizeCase {
    const char* what;
    std::uint16_t columns;
    std::size_t rows;
    FrameSize frame;
    int width, height;
};

class BitmapSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BitmapSize, IsColumnsAndRowsWithPaddingCappedAtTheFrame) {
    const auto plan = plan_bitmap(panel_of(GetParam().columns, GetParam().rows), GetParam().frame);
    EXPECT_EQ(plan.width, GetParam().width) << GetParam().what;
    EXPECT_EQ(plan.height, GetParam().height) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, BitmapSize,
    ::testing::Values(SizeCase{"720p", 24, 3, {1280, 720}, 24 * 7 + 16, 3 * 16 + 12},
                      SizeCase{"1440p: a larger font", 24, 3, {2560, 1440}, 24 * 12 + 16, 3 * 26 + 12},
                      SizeCase{"no rows", 40, 0, {1280, 720}, 40 * 7 + 16, 12},
                      SizeCase{"wider than the frame", 120, 2, {320, 240}, 320, 2 * 16 + 12},
                      SizeCase{"taller than the frame", 10, 64, {320, 240}, 10 * 7 + 16, 240},
                      SizeCase{"a frame of nothing", 10, 2, {0, 0}, 0, 0},
                      SizeCase{"a frame one pixel high", 10, 2, {640, 1}, 10 * 7 + 16, 1}));

struct PlaceCase {
    const char* what;
    OverlayPart part;
    int width, height;
    FrameSize frame;
    PixelPoint at;
};

class BitmapPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(BitmapPlace, FollowsThePartsCornerAndNeverGoesNegative) {
    EXPECT_EQ(place_bitmap(GetParam().part, GetParam().width, GetParam().height, GetParam().frame), GetParam().at)
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Parts, BitmapPlace,
    ::testing::Values(PlaceCase{"panel 0", OverlayPart::panel_0, 184, 60, {1280, 720}, {24, 144}},
                      PlaceCase{"panel 0, odd height", OverlayPart::panel_0, 184, 60, {1280, 723}, {24, 144}},
                      PlaceCase{"panel 1", OverlayPart::panel_1, 184, 60, {1280, 720}, {1280 - 24 - 184, 24}},
                      PlaceCase{"panel 1 as wide as the frame", OverlayPart::panel_1, 320, 60, {320, 240}, {0, 24}},
                      PlaceCase{"notices", OverlayPart::notices, 300, 44, {1280, 720}, {490, 630 - 44}},
                      PlaceCase{"notices, odd sizes", OverlayPart::notices, 301, 44, {1281, 723}, {490, 632 - 44}},
                      PlaceCase{"notices taller than 7H/8", OverlayPart::notices, 100, 240, {320, 240}, {110, 0}},
                      PlaceCase{"notices wider than the frame", OverlayPart::notices, 400, 20, {320, 240}, {0, 190}}));

TEST(BitmapPlan, GivesEachRowStyleItsBackground) {
    Panel panel{20, {}};
    for (std::uint8_t style = 0; style <= 5; ++style) panel.rows.push_back({{}, style});
    const auto plan = plan_bitmap(panel, {1280, 720});
    ASSERT_EQ(plan.width, 20 * 7 + 16);
    EXPECT_THAT(plan.fills, ElementsAre(FilledRect{{0, 16 + 6, 156, 16}, {40, 40, 52}},
                                        FilledRect{{0, 2 * 16 + 6, 156, 16}, {60, 80, 120}},
                                        FilledRect{{8, 3 * 16 + 6 + 8, 156 - 16, 1}, {90, 90, 90}}));
    EXPECT_TRUE(plan.texts.empty());
}

TEST(BitmapPlan, PutsEachTextAtItsColumnAndRowInItsStylesColour) {
    Panel panel{40, {}};
    panel.rows.push_back({{{"zero", 0, 0}, {"one", 10, 1}, {"two", 20, 2}}, 0});
    panel.rows.push_back({{{"three", 0, 3}, {"four", 5, 4}, {"five", 6, 5}, {"six", 7, 6}}, 2});
    panel.rows.push_back({{{"own", 1, 7, 1, 2, 3}, {"own too", 2, 255, 9, 8, 7}, {"", 3, 0}}, 0});
    panel.rows.push_back({{{"past the columns", 900, 0}}, 0});
    const auto plan = plan_bitmap(panel, {2560, 1440});  // cw 12, rh 26
    EXPECT_THAT(plan.texts,
                ElementsAre(TextRun{{8, 8}, {235, 235, 235}, "zero"}, TextRun{{128, 8}, {255, 210, 90}, "one"},
                            TextRun{{248, 8}, {150, 150, 150}, "two"}, TextRun{{8, 34}, {130, 200, 255}, "three"},
                            TextRun{{68, 34}, {130, 230, 130}, "four"}, TextRun{{80, 34}, {255, 170, 100}, "five"},
                            TextRun{{92, 34}, {200, 160, 255}, "six"}, TextRun{{20, 60}, {1, 2, 3}, "own"},
                            TextRun{{32, 60}, {9, 8, 7}, "own too"},
                            TextRun{{40 * 12 + 8, 86}, {235, 235, 235}, "past the columns"}));
}

TEST(BitmapPlan, LeavesOutRowsAndTextsBelowACappedBitmap) {
    const auto plan = plan_bitmap(panel_of(10, 64, 1), {320, 100});
    EXPECT_EQ(plan.height, 100);
    // Rows 0 to 5 start inside 100 pixels (5 * 16 + 6 = 86); row 5's band is cut.
    ASSERT_EQ(plan.fills.size(), 6u);
    EXPECT_EQ(plan.fills.back().rect, (PixelRect{0, 86, 86, 14}));
    ASSERT_EQ(plan.texts.size(), 6u);
    EXPECT_EQ(plan.texts.back().at.y, 5 * 16 + 8);
}

// Values no checked mod call gives, but that the drawing must survive all
// the same: the plan stays inside its bitmap, and painting it touches no
// byte outside (AddressSanitizer watches the native run).
TEST(BitmapPlan, StaysInsideItsBitmapWhateverThePanelHolds) {
    Panel extreme{65535, {}};
    for (int i = 0; i < 300; ++i) {
        PanelRow row{{}, static_cast<std::uint8_t>(i % 256)};
        for (int part = 0; part < 20; ++part)
            row.parts.push_back({"x", static_cast<std::uint16_t>(65535 - part), static_cast<std::uint8_t>(part * 13)});
        extreme.rows.push_back(row);
    }
    for (const Panel& panel : {extreme, panel_of(0, 0), panel_of(4, 64, 3), panel_of(120, 64, 1)}) {
        for (const FrameSize frame : {FrameSize{1, 1}, FrameSize{17, 13}, FrameSize{1280, 720}, FrameSize{0, 720},
                                      FrameSize{1280, 0}, FrameSize{-5, -5}, FrameSize{3840, 2160}}) {
            const auto plan = plan_bitmap(panel, frame);
            ASSERT_GE(plan.width, 0);
            ASSERT_GE(plan.height, 0);
            ASSERT_LE(plan.width, std::max(frame.width, 0));
            ASSERT_LE(plan.height, std::max(frame.height, 0));
            std::vector<std::uint32_t> pixels(static_cast<std::size_t>(plan.width) * plan.height);
            const PixelView bitmap{pixels, plan.width, plan.height};
            fill_pixels(bitmap, bitmap_background);
            for (const auto& fill : plan.fills) {
                ASSERT_GE(fill.rect.x, 0);
                ASSERT_GE(fill.rect.y, 0);
                ASSERT_GT(fill.rect.width, 0);
                ASSERT_GT(fill.rect.height, 0);
                ASSERT_LE(fill.rect.x + fill.rect.width, plan.width);
                ASSERT_LE(fill.rect.y + fill.rect.height, plan.height);
                fill_rect(bitmap, fill.rect, fill.colour);
            }
            for (const auto& text : plan.texts) {
                ASSERT_GE(text.at.x, 0);
                ASSERT_LT(text.at.x, plan.width);
                ASSERT_LT(text.at.y, plan.height);
            }
            make_opaque(bitmap);
        }
    }
}

// Each row as it reads on screen: its parts at their columns.
std::vector<std::string> row_texts(const Panel& panel) {
    std::vector<std::string> texts;
    for (const PanelRow& row : panel.rows) {
        std::u32string line;
        for (const PanelText& part : row.parts) {
            if (line.size() < part.column) line.resize(part.column, U' ');
            line += zelk::text::code_points_of(part.text);
        }
        texts.push_back(zelk::text::utf8_from_code_points(line));
    }
    return texts;
}

std::vector<Notice> unnamed(std::vector<std::string> texts) {
    std::vector<Notice> notices;
    for (auto& text : texts) notices.push_back({std::move(text), "", std::chrono::steady_clock::now()});
    return notices;
}

const std::string not_running =
    "Zelk is not running: the title's file is named neither by LARP_GAME_EXE nor the command line";
const std::string see_the_log = R"(See the host log: C:\users\root\Temp\zelk-test-312-0-7924564\Logs\zelk-host.log)";

struct WrapCase {
    const char* what;
    FrameSize frame;
    int char_width;  // cw of that frame
    std::vector<Notice> notices;
    std::vector<std::string> rows;
};

class NoticeRows : public ::testing::TestWithParam<WrapCase> {};

// The rows fit (W - 16) / cw characters, at most 120; the bitmap is as wide
// as the widest row (at least 4 columns, capped at the frame), so no text is
// cut at the frame's edge.
TEST_P(NoticeRows, WrapToTheFramesWidthAtSpaces) {
    const WrapCase& c = GetParam();
    const Panel panel = notices_panel(c.notices, c.frame);
    EXPECT_EQ(row_texts(panel), c.rows) << c.what;
    std::size_t widest = 4;
    for (const auto& row : c.rows) widest = std::max(widest, zelk::text::code_points_of(row).size());
    const FrameSize size = bitmap_size(panel, c.frame);
    EXPECT_EQ(size.width, std::min(static_cast<int>(widest) * c.char_width + 16, c.frame.width)) << c.what;
    for (const auto& text : plan_bitmap(panel, c.frame).texts)
        EXPECT_LE(text.at.x + static_cast<int>(zelk::text::code_points_of(text.text).size()) * c.char_width, size.width - 8)
            << c.what << ": " << text.text;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, NoticeRows,
    ::testing::Values(
        WrapCase{"the host's notice at 640 x 480: 89 columns", {640, 480}, 7, unnamed({not_running, see_the_log}),
                 {"Zelk is not running: the title's file is named neither by LARP_GAME_EXE nor the command", "  line",
                  see_the_log}},
        WrapCase{"at 720 x 405: 100 columns", {720, 405}, 7, unnamed({not_running, see_the_log}), {not_running, see_the_log}},
        WrapCase{"92 columns: the reason just fits", {16 + 92 * 7, 480}, 7, unnamed({not_running}), {not_running}},
        WrapCase{"91 columns", {16 + 92 * 7 - 1, 480}, 7, unnamed({not_running}),
                 {"Zelk is not running: the title's file is named neither by LARP_GAME_EXE nor the command", "  line"}},
        WrapCase{"a path wider than a row breaks between its folders: 43 columns", {320, 240}, 7, unnamed({see_the_log}),
                 {"See the host log:", R"(  C:\users\root\Temp\)", R"(  zelk-test-312-0-7924564\Logs\)", "  zelk-host.log"}},
        WrapCase{"a mod's name and its text wrap together", {320, 240}, 7,
                 {{"hello there, this notice is longer than the frame is wide", "console", {}}},
                 {"console hello there, this notice is longer", "  than the frame is wide"}},
        WrapCase{"a word without breaks, wider than a row", {320, 240}, 7, unnamed({std::string(100, 'a')}),
                 {std::string(43, 'a'), "  " + std::string(41, 'a'), "  " + std::string(16, 'a')}},
        WrapCase{"the spaces at a break go: 8 columns", {72, 240}, 7, unnamed({"one two    three"}), {"one two", "  three"}},
        WrapCase{"characters, not bytes", {72, 240}, 7, unnamed({"éééééééé ab"}), {"éééééééé", "  ab"}},
        WrapCase{"one column: no indent", {16 + 7, 100}, 7, unnamed({"ab cd"}), {"a", "b", "c", "d"}},
        WrapCase{"at most 120 columns in a 3840 pixels wide frame", {3840, 2160}, 18, unnamed({std::string(200, 'x')}),
                 {std::string(120, 'x'), "  " + std::string(80, 'x')}},
        WrapCase{"taller than the frame: 3 rows fit 60 pixels, the newest notices' first rows", {320, 60}, 7,
                 unnamed({"first", std::string(100, 'b'), "newest"}),
                 {std::string(43, 'b'), "  " + std::string(41, 'b'), "newest"}},
        WrapCase{"a frame no row fits keeps the newest notice's first row", {320, 20}, 7,
                 unnamed({"old", "new one here"}), {"new one here"}},
        WrapCase{"an empty notice still has its row", {640, 480}, 7, unnamed({"", "after"}), {"", "after"}}),
    [](const ::testing::TestParamInfo<WrapCase>& c) {
        std::string name = c.param.what;
        for (char& character : name)
            if (!std::isalnum(static_cast<unsigned char>(character))) character = '_';
        return name;
    });

TEST(NoticesPanel, GivesTheModsNameItsStyleOnTheRowsItTakes) {
    const auto now = std::chrono::steady_clock::now();
    const auto panel = notices_panel({{"saved", "zelk", now}, {"no mod here", "", now}, {"é!", "m", now}}, {1280, 720});
    EXPECT_EQ(panel.columns, 11);  // "no mod here"
    ASSERT_EQ(panel.rows.size(), 3u);
    EXPECT_EQ(panel.rows[0].parts, (std::vector<PanelText>{{"zelk", 0, 3}, {"saved", 5, 0}}));
    EXPECT_EQ(panel.rows[1].parts, (std::vector<PanelText>{{"no mod here", 0, 0}}));
    EXPECT_EQ(panel.rows[2].parts, (std::vector<PanelText>{{"m", 0, 3}, {"é!", 2, 0}}));

    // 8 columns: the name alone on its row when the text's first word does
    // not fit after it; a name wider than a row wraps too.
    const FrameSize narrow{16 + 8 * 7, 480};
    const auto wrapped = notices_panel({{"saved the game", "zelk", now}, {"x", "nnnnnnnnnn", now}}, narrow);
    ASSERT_EQ(wrapped.rows.size(), 6u);
    EXPECT_EQ(wrapped.rows[0].parts, (std::vector<PanelText>{{"zelk", 0, 3}}));
    EXPECT_EQ(wrapped.rows[1].parts, (std::vector<PanelText>{{"saved", 2, 0}}));
    EXPECT_EQ(wrapped.rows[2].parts, (std::vector<PanelText>{{"the", 2, 0}}));
    EXPECT_EQ(wrapped.rows[3].parts, (std::vector<PanelText>{{"game", 2, 0}}));
    EXPECT_EQ(wrapped.rows[4].parts, (std::vector<PanelText>{{"nnnnnnnn", 0, 3}}));
    EXPECT_EQ(wrapped.rows[5].parts, (std::vector<PanelText>{{"nn", 2, 3}, {"x", 5, 0}}));
    EXPECT_EQ(wrapped.columns, 8);
}

TEST(ShownSummary, NamesWhatIsShownAndCountsItsRows) {
    EXPECT_EQ(shown_summary(std::nullopt, std::nullopt, 0), std::nullopt);
    EXPECT_EQ(shown_summary(panel_of(10, 3), std::nullopt, 0), (ShownSummary{"panel 0", 3}));
    EXPECT_EQ(shown_summary(std::nullopt, panel_of(10, 0), 1), (ShownSummary{"panel 1 and 1 notice", 1}));
    EXPECT_EQ(shown_summary(panel_of(10, 2), panel_of(10, 5), 3), (ShownSummary{"panel 0 and panel 1 and 3 notices", 10}));
}

}  // namespace
}  // namespace vesk::gpu
