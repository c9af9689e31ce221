// The overlay's pictures kept row by row without the OS: a picture brought
// up to date paints only the rows that changed, and yet always holds the
// bitmap that painting the whole panel gives; each pixel row says which
// drawing last changed it, so a copier uploads only those rows. A fake
// painter stands in for GDI: it draws each text as a box of its colour,
// one cell (cw x ch) per character, cut to the band.
#include "vesk/gpu/overlay_picture.h"
#include "vesk/gpu/overlay_pictures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vesk::gpu {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A box cut at the right edge of what it is drawn into.
void draw_box(PixelView view, int right_edge, int x, int y, int width, int height, Rgb colour) {
    fill_rect(view, {x, y, std::min(x + width, right_edge) - x, height}, colour);
}

// Paints a row band as GDI would, texts as boxes; remembers which bands it
// painted (by their top), and can be told to fail.
class BoxPainter final : public RowPainter {
public:
    std::expected<PaintedBand, std::string> paint_row(const RowPlan& row, FontMetrics metrics) override {
        painted.push_back(row.band.y);
        if (fail_next) {
            fail_next = false;
            return std::unexpected(std::string("no bitmap"));
        }
        // Rows wider than the band, as a section kept for wider rows has
        // them: what lies past the band must not count.
        const int stride = row.band.width + 3;
        pixels_.assign(static_cast<std::size_t>(stride) * row.band.height, 0xFF00FF00u);
        const PixelView view{pixels_, stride, row.band.height};
        fill_rect(view, {0, 0, row.band.width, row.band.height}, bitmap_background);
        for (const FilledRect& fill : row.fills)
            draw_box(view, row.band.width, fill.rect.x, fill.rect.y - row.band.y, fill.rect.width, fill.rect.height, fill.colour);
        for (const TextRun& text : row.texts)
            draw_box(view, row.band.width, text.at.x, text.at.y - row.band.y, static_cast<int>(text.text.size()) * metrics.char_width,
                     metrics.char_height, text.colour);
        return PaintedBand{pixels_, static_cast<std::size_t>(stride)};
    }
    std::vector<int> painted;
    bool fail_next = false;

private:
    std::vector<std::uint32_t> pixels_;
};

// The whole bitmap of a panel painted at once, the same way.
std::vector<std::uint32_t> painted_whole(const Panel& panel, FrameSize frame) {
    const BitmapPlan plan = plan_bitmap(panel, frame);
    const FontMetrics metrics = font_metrics(frame);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(plan.width) * plan.height);
    const PixelView view{pixels, plan.width, plan.height};
    fill_pixels(view, bitmap_background);
    for (const FilledRect& fill : plan.fills) fill_rect(view, fill.rect, fill.colour);
    for (const TextRun& text : plan.texts)
        draw_box(view, plan.width, text.at.x, text.at.y, static_cast<int>(text.text.size()) * metrics.char_width, metrics.char_height,
                 text.colour);
    return pixels;
}

std::vector<std::uint32_t> pixels_of(const OverlayPicture& picture) {
    std::vector<std::uint32_t> pixels(picture.pixels().size() / 4);
    std::memcpy(pixels.data(), picture.pixels().data(), picture.pixels().size());
    return pixels;
}

PictureCopy copy_of(const OverlayPicture& picture) { return picture.copy_as(OverlayPart::panel_0, {}); }

Panel rows_of(std::uint16_t columns, std::vector<PanelRow> rows) { return {columns, std::move(rows)}; }
PanelRow text_row(const char* text, std::uint8_t row_style = 0, std::uint16_t column = 0, std::uint8_t text_style = 0) {
    return {{{text, column, text_style}}, row_style};
}

// Five rows of each background, texts across the columns.
Panel five_rows() {
    return rows_of(30, {text_row("title", 2, 0, 1), text_row("band", 1, 3, 3), text_row("", 3),
                        text_row("plain", 0, 10, 4), text_row("last", 0, 25, 6)});
}

struct Step {
    const char* what;
    Panel panel;
    FrameSize frame;
    // The tops of the bands painted for it (i x rh + 6).
    std::vector<int> painted;
};

class PictureSteps : public ::testing::TestWithParam<std::vector<Step>> {};

TEST_P(PictureSteps, PaintOnlyTheChangedRowsAndHoldTheWholeBitmap) {
    OverlayPicture picture;
    BoxPainter painter;
    for (const Step& step : GetParam()) {
        painter.painted.clear();
        ASSERT_TRUE(picture.update(step.panel, step.frame, PixelFormat::blue_green_red_alpha_8, painter)) << step.what;
        EXPECT_EQ(painter.painted, step.painted) << step.what;
        const BitmapPlan plan = plan_bitmap(step.panel, step.frame);
        ASSERT_TRUE(picture.shown()) << step.what;
        ASSERT_EQ(picture.width(), plan.width) << step.what;
        ASSERT_EQ(picture.height(), plan.height) << step.what;
        ASSERT_TRUE(pixels_of(picture) == painted_whole(step.panel, step.frame)) << step.what;
    }
}

Panel with_row(Panel panel, std::size_t index, PanelRow row) {
    panel.rows[index] = std::move(row);
    return panel;
}
Panel grown(Panel panel, std::vector<PanelRow> more) {
    for (auto& row : more) panel.rows.push_back(std::move(row));
    return panel;
}
Panel first_rows(Panel panel, std::size_t count) {
    panel.rows.resize(count);
    return panel;
}
Panel tall_panel(std::size_t rows, const char* last) {
    Panel panel{20, {}};
    for (std::size_t row = 0; row + 1 < rows; ++row) panel.rows.push_back(text_row("row", static_cast<std::uint8_t>(row % 4)));
    panel.rows.push_back(text_row(last, 1));
    return panel;
}

constexpr FrameSize p720{1280, 720}, p1440{2560, 1440};  // rh 16 and 26

INSTANTIATE_TEST_SUITE_P(
    Changes, PictureSteps,
    ::testing::Values(
        std::vector<Step>{{"first", five_rows(), p720, {6, 22, 38, 54, 70}},
                          {"the same again", five_rows(), p720, {}},
                          {"row 3's text", with_row(five_rows(), 3, text_row("other", 0, 10, 4)), p720, {54}},
                          {"row 1's style, row 3 back", with_row(five_rows(), 1, text_row("band", 2, 3, 3)), p720, {22, 54}},
                          {"row 1 back", five_rows(), p720, {22}}},
        std::vector<Step>{{"first", five_rows(), p720, {6, 22, 38, 54, 70}},
                          {"two rows more", grown(five_rows(), {text_row("six", 1), text_row("seven", 2)}), p720, {86, 102}},
                          {"three fewer", first_rows(five_rows(), 4), p720, {}},
                          {"no rows", first_rows(five_rows(), 0), p720, {}},
                          {"one again", first_rows(five_rows(), 1), p720, {6}}},
        std::vector<Step>{{"first", five_rows(), p720, {6, 22, 38, 54, 70}},
                          {"a taller frame: a larger font", five_rows(), p1440, {6, 32, 58, 84, 110}},
                          {"wider columns", rows_of(31, five_rows().rows), p1440, {6, 32, 58, 84, 110}}},
        // Capped at a frame 100 pixels high: rows 0 to 5 start inside it,
        // row 5's band cut to 14 pixels.
        std::vector<Step>{{"capped", tall_panel(64, "end"), {320, 100}, {6, 22, 38, 54, 70, 86}},
                          {"a row below the frame changed", with_row(tall_panel(64, "end"), 40, text_row("x")), {320, 100}, {}},
                          {"the cut row changed", with_row(tall_panel(64, "end"), 5, text_row("x")), {320, 100}, {86}},
                          {"fewer rows, uncapped", tall_panel(4, "end"), {320, 100}, {54}}}));

TEST(OverlayPicture, MarksTheBandsOfTheChangedRowsWithANewDrawing) {
    OverlayPicture picture;
    BoxPainter painter;
    ASSERT_TRUE(picture.update(five_rows(), p720, PixelFormat::red_green_blue_alpha_8, painter));
    const std::uint64_t first = picture.drawing();
    EXPECT_THAT(rows_changed_since(copy_of(picture), 0, 0, picture.height()), ElementsAre(RowRun{0, 5 * 16 + 12}));

    // Row 2 of rows 16 high: its band from 2 x 16 + 6.
    ASSERT_TRUE(picture.update(with_row(five_rows(), 2, text_row("rule", 3)), p720, PixelFormat::red_green_blue_alpha_8, painter));
    EXPECT_GT(picture.drawing(), first);
    EXPECT_THAT(rows_changed_since(copy_of(picture), first, 0, picture.height()), ElementsAre(RowRun{38, 16}));
    EXPECT_THAT(rows_changed_since(copy_of(picture), picture.drawing(), 0, picture.height()), IsEmpty());

    // A sixth row: its band and the padding below it (6 rows x 16 + 12).
    const std::uint64_t second = picture.drawing();
    ASSERT_TRUE(picture.update(grown(five_rows(), {text_row("six")}), p720, PixelFormat::red_green_blue_alpha_8, painter));
    EXPECT_EQ(picture.height(), 108);
    EXPECT_THAT(rows_changed_since(copy_of(picture), second, 0, picture.height()),
                ElementsAre(RowRun{38, 16}, RowRun{86, 22}));

    // Three rows left: only the padding below them changes.
    const std::uint64_t third = picture.drawing();
    ASSERT_TRUE(picture.update(first_rows(grown(five_rows(), {text_row("six")}), 3), p720,
                               PixelFormat::red_green_blue_alpha_8, painter));
    EXPECT_EQ(picture.height(), 60);
    EXPECT_THAT(rows_changed_since(copy_of(picture), third, 0, picture.height()), ElementsAre(RowRun{54, 6}));

    // Nothing changed: the drawing stays.
    const std::uint64_t fourth = picture.drawing();
    ASSERT_TRUE(picture.update(first_rows(grown(five_rows(), {text_row("six")}), 3), p720,
                               PixelFormat::red_green_blue_alpha_8, painter));
    EXPECT_EQ(picture.drawing(), fourth);
}

TEST(OverlayPicture, HoldsItsRowsInTheFormatGiven) {
    OverlayPicture picture;
    BoxPainter painter;
    for (const PixelFormat format : {PixelFormat::red_green_blue_10_alpha_2, PixelFormat::linear_half_float}) {
        ASSERT_TRUE(picture.update(five_rows(), p720, format, painter));
        ASSERT_TRUE(picture.update(with_row(five_rows(), 4, text_row("end", 2)), p720, format, painter));
        const auto whole = painted_whole(with_row(five_rows(), 4, text_row("end", 2)), p720);
        std::vector<std::byte> wanted(whole.size() * bytes_per_pixel(format));
        convert_pixels(whole, wanted, format);
        EXPECT_EQ(picture.pixel_bytes(), bytes_per_pixel(format));
        EXPECT_TRUE(std::equal(wanted.begin(), wanted.end(), picture.pixels().begin(), picture.pixels().end()));
    }
}

TEST(OverlayPicture, ShowsNothingWithoutAPanelOrWithoutPixelsAndPaintsEveryRowWhenShownAgain) {
    OverlayPicture picture;
    BoxPainter painter;
    ASSERT_TRUE(picture.update(five_rows(), p720, PixelFormat::blue_green_red_alpha_8, painter));
    const std::uint64_t shown = picture.drawing();
    ASSERT_TRUE(picture.update(std::nullopt, p720, PixelFormat::blue_green_red_alpha_8, painter));
    EXPECT_FALSE(picture.shown());
    EXPECT_TRUE(picture.pixels().empty());
    ASSERT_TRUE(picture.update(five_rows(), {0, 0}, PixelFormat::blue_green_red_alpha_8, painter));
    EXPECT_FALSE(picture.shown());
    painter.painted.clear();
    ASSERT_TRUE(picture.update(five_rows(), p720, PixelFormat::blue_green_red_alpha_8, painter));
    EXPECT_EQ(painter.painted, (std::vector<int>{6, 22, 38, 54, 70}));
    EXPECT_GT(picture.drawing(), shown) << "a copier holding the earlier drawing writes it all again";
}

TEST(OverlayPicture, ShowsNothingAfterAFailureAndPaintsEveryRowNextTime) {
    OverlayPicture picture;
    BoxPainter painter;
    ASSERT_TRUE(picture.update(five_rows(), p720, PixelFormat::blue_green_red_alpha_8, painter));
    painter.fail_next = true;
    const auto failed = picture.update(with_row(five_rows(), 1, text_row("x")), p720, PixelFormat::blue_green_red_alpha_8, painter);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "no bitmap");
    EXPECT_FALSE(picture.shown());
    painter.painted.clear();
    ASSERT_TRUE(picture.update(with_row(five_rows(), 1, text_row("x")), p720, PixelFormat::blue_green_red_alpha_8, painter));
    EXPECT_EQ(painter.painted, (std::vector<int>{6, 22, 38, 54, 70}));
    EXPECT_TRUE(pixels_of(picture) == painted_whole(with_row(five_rows(), 1, text_row("x")), p720));
}

struct RunsCase {
    const char* what;
    std::vector<std::uint64_t> row_drawings;
    std::uint64_t drawing, held;
    int first, count;
    std::vector<RowRun> runs;
};

class ChangedRows : public ::testing::TestWithParam<RunsCase> {};

TEST_P(ChangedRows, AreTheRunsOfRowsNewerThanTheDrawingHeld) {
    const auto& c = GetParam();
    PictureCopy copy;
    copy.drawing = c.drawing;
    copy.row_drawings = c.row_drawings;
    EXPECT_EQ(rows_changed_since(copy, c.held, c.first, c.count), c.runs) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ChangedRows,
    ::testing::Values(RunsCase{"all new", {3, 3, 3}, 3, 0, 0, 3, {{0, 3}}},
                      RunsCase{"none newer", {1, 2, 2}, 2, 2, 0, 3, {}},
                      RunsCase{"two runs", {4, 4, 1, 5, 5, 1}, 5, 2, 0, 6, {{0, 2}, {3, 2}}},
                      RunsCase{"within a region's rows", {4, 4, 1, 5, 5, 1}, 5, 2, 1, 3, {{1, 1}, {3, 1}}},
                      RunsCase{"rows past the picture", {4, 4}, 4, 0, 1, 50, {{1, 1}}},
                      RunsCase{"rows before the picture", {4, 4}, 4, 0, -3, 4, {{0, 1}}},
                      RunsCase{"no rows", {}, 4, 0, 0, 10, {}}));

// The three pictures of a swap chain: painted when their content changed,
// copied from where the layout puts them, and not painted again while
// nothing changes.
TEST(OverlayPictures, PaintOnlyWhatChangedAndPlaceEachPicture) {
    OverlayContent content;
    BoxPainter painter;
    OverlayPictures pictures(content, painter);
    auto copies = pictures.prepare(p720, PixelFormat::blue_green_red_alpha_8);
    ASSERT_TRUE(copies);
    EXPECT_THAT(*copies, IsEmpty());

    content.set_panel(0, five_rows());
    content.add_notice({"saved", "zelk", std::chrono::steady_clock::now() + 1h});
    copies = pictures.prepare(p720, PixelFormat::blue_green_red_alpha_8);
    ASSERT_TRUE(copies);
    ASSERT_EQ(copies->size(), 2u);
    EXPECT_EQ((*copies)[0].part, OverlayPart::panel_0);
    EXPECT_EQ((*copies)[0].region, (CopyRegion{{0, 0}, {24, 720 / 5}, 30 * 7 + 16, 5 * 16 + 12}));
    EXPECT_EQ((*copies)[1].part, OverlayPart::notices);
    // "zelk saved": 10 columns, one row, its bottom at 7H / 8.
    EXPECT_EQ((*copies)[1].region, (CopyRegion{{0, 0}, {(1280 - 86) / 2, 630 - 28}, 86, 28}));
    const std::uint64_t drawn = (*copies)[0].drawing;

    painter.painted.clear();
    copies = pictures.prepare(p720, PixelFormat::blue_green_red_alpha_8);
    ASSERT_TRUE(copies);
    EXPECT_THAT(painter.painted, IsEmpty());
    EXPECT_EQ((*copies)[0].drawing, drawn);

    content.set_panel(0, with_row(five_rows(), 0, text_row("new title", 2, 0, 1)));
    copies = pictures.prepare(p720, PixelFormat::blue_green_red_alpha_8);
    ASSERT_TRUE(copies);
    EXPECT_EQ(painter.painted, (std::vector<int>{6}));
    EXPECT_THAT(rows_changed_since((*copies)[0], drawn, 0, (*copies)[0].height), ElementsAre(RowRun{6, 16}));
}

// The notices' rows follow the frame's width: a frame of another size (a
// resize) gives the rows wrapped to it, never the rows kept from before.
TEST(OverlayPictures, WrapTheNoticesAgainForAFrameOfAnotherWidth) {
    OverlayContent content;
    BoxPainter painter;
    OverlayPictures pictures(content, painter);
    const std::string reason = "Zelk is not running: the title's file is named neither by LARP_GAME_EXE nor the command line";
    const std::string log = R"(See the host log: C:\users\root\Temp\zelk-host.log)";
    content.add_notice({reason, "", std::chrono::steady_clock::now() + 1h});
    content.add_notice({log, "", std::chrono::steady_clock::now() + 1h});
    // 1280 x 720: 120 columns, a row each; 640 x 480: 89 columns, the reason
    // in two rows, the second two columns in.
    const Panel wide = rows_of(92, {text_row(reason.c_str()), text_row(log.c_str())});
    const Panel narrow = rows_of(87, {text_row(reason.substr(0, 87).c_str()), text_row("line", 0, 2), text_row(log.c_str())});
    struct Frame {
        FrameSize size;
        const Panel& panel;
        int rows;
    };
    for (const Frame& frame : {Frame{p720, wide, 2}, Frame{{640, 480}, narrow, 3}, Frame{p720, wide, 2}}) {
        painter.painted.clear();
        const auto copies = pictures.prepare(frame.size, PixelFormat::blue_green_red_alpha_8);
        ASSERT_TRUE(copies);
        ASSERT_EQ(copies->size(), 1u);
        const PictureCopy& notices = copies->front();
        const int width = frame.panel.columns * 7 + 16, height = frame.rows * 16 + 12;
        EXPECT_EQ(notices.region, (CopyRegion{{0, 0}, {(frame.size.width - width) / 2, 7 * frame.size.height / 8 - height}, width, height}))
            << frame.size.width;
        EXPECT_EQ(painter.painted.size(), static_cast<std::size_t>(frame.rows)) << "every row painted again";
        const auto whole = painted_whole(frame.panel, frame.size);
        ASSERT_EQ(notices.pixels.size(), whole.size() * 4);
        EXPECT_TRUE(std::memcmp(notices.pixels.data(), whole.data(), notices.pixels.size()) == 0) << frame.size.width;
    }
}

}  // namespace
}  // namespace vesk::gpu
