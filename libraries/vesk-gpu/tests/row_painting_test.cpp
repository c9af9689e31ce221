// The overlay's pictures painted with GDI row by row are the bitmaps GDI
// paints whole: one 32-bit top-down DIB the size of the bitmap, filled with
// (18, 18, 22), the row backgrounds, then every text in the Consolas font of
// height ch (monospaced, normal weight, not antialiased) with a transparent
// background, and made opaque. Glyphs stay inside their cells, so a row
// painted alone changes no pixel of another.
#include "gdi_row_painter.h"

#include "vesk/gpu/overlay_picture.h"
#include "zelk/platform/gdi_handles.h"
#include "zelk/text/utf.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vesk::gpu {
namespace {

// The whole bitmap, painted as the drawing rules say, in one DIB.
std::vector<std::uint32_t> painted_whole_by_gdi(const Panel& panel, FrameSize frame) {
    const BitmapPlan plan = plan_bitmap(panel, frame);
    const FontMetrics metrics = font_metrics(frame);
    zelk::platform::UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, plan.width, -plan.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    zelk::platform::UniqueGdiObject bitmap(::CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    zelk::platform::UniqueGdiObject font(::CreateFontW(metrics.char_height, metrics.char_width, 0, 0, FW_NORMAL, FALSE,
                                                       FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                                       CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                                                       FIXED_PITCH | FF_MODERN, L"Consolas"));
    EXPECT_TRUE(bitmap && bits != nullptr && font);
    std::vector<std::uint32_t> pixels;
    if (!bitmap || bits == nullptr || !font) return pixels;
    {
        const zelk::platform::SelectedGdiObject bitmap_selected(dc.get(), bitmap.get());
        const zelk::platform::SelectedGdiObject font_selected(dc.get(), font.get());
        const PixelView view{{static_cast<std::uint32_t*>(bits), static_cast<std::size_t>(plan.width) * plan.height},
                             plan.width, plan.height};
        fill_pixels(view, {18, 18, 22});
        for (const FilledRect& fill : plan.fills) fill_rect(view, fill.rect, fill.colour);
        ::SetBkMode(dc.get(), TRANSPARENT);
        RECT whole{0, 0, plan.width, plan.height};
        for (const TextRun& run : plan.texts) {
            const std::u16string text = zelk::text::wide_from_utf8(run.text);
            ::SetTextColor(dc.get(), RGB(run.colour.red, run.colour.green, run.colour.blue));
            ::ExtTextOutW(dc.get(), run.at.x, run.at.y, ETO_CLIPPED, &whole, reinterpret_cast<const wchar_t*>(text.data()),
                          static_cast<UINT>(text.size()), nullptr);
        }
        ::GdiFlush();
        make_opaque(view);
        pixels.assign(view.pixels.begin(), view.pixels.end());
    }
    return pixels;
}

// Where two bitmaps of one width first differ; empty when they are the same.
std::string first_difference(const std::vector<std::uint32_t>& rows, const std::vector<std::uint32_t>& whole, int width) {
    if (rows.size() != whole.size()) return "sizes " + std::to_string(rows.size()) + " and " + std::to_string(whole.size());
    const auto at = std::mismatch(rows.begin(), rows.end(), whole.begin());
    if (at.first == rows.end()) return "";
    const auto index = static_cast<int>(at.first - rows.begin());
    return fmt::format("at ({}, {}): {:#010x}, painted whole {:#010x}", index % width, index / width, *at.first, *at.second);
}

std::vector<std::uint32_t> painted_by_rows(OverlayPicture& picture, GdiRowPainter& painter, const Panel& panel,
                                           FrameSize frame) {
    const auto updated = picture.update(panel, frame, PixelFormat::blue_green_red_alpha_8, painter);
    EXPECT_TRUE(updated) << (updated ? "" : updated.error());
    std::vector<std::uint32_t> pixels(picture.pixels().size() / 4);
    if (!pixels.empty()) std::memcpy(pixels.data(), picture.pixels().data(), picture.pixels().size());
    return pixels;
}

// Tall and deep glyphs, accents above capitals, box drawing, in every row
// style and text style, next to each other.
Panel glyph_panel(const char* changed_row_text) {
    Panel panel{40, {}};
    const char* texts[] = {"Zelk overlay", "gjpqy_|()[]{}", "\xC3\x80\xC3\x89\xC3\x96\xC3\x85\xC3\x87 \xC3\xBF\xC3\xA7",
                           "\xE2\x94\x82\xE2\x94\x80\xE2\x94\xBC\xE2\x96\x88\xE2\x96\x80\xE2\x96\x84", changed_row_text,
                           "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "@#$%&*~^`'\",.;:!?"};
    std::uint8_t style = 0;
    for (const char* text : texts) {
        PanelRow row{{{text, static_cast<std::uint16_t>(style % 3), static_cast<std::uint8_t>(style % 8), 10, 200, 30}},
                     static_cast<std::uint8_t>(style % 6)};
        row.parts.push_back({"end", 36, 1});
        panel.rows.push_back(row);
        ++style;
    }
    return panel;
}

TEST(RowPainting, GivesTheBitmapThatPaintingItWholeGives) {
    for (const FrameSize frame : {FrameSize{1280, 720}, FrameSize{2560, 1440}, FrameSize{400, 90}}) {
        OverlayPicture picture;
        GdiRowPainter painter;
        const Panel first = glyph_panel("first text");
        const auto whole = painted_whole_by_gdi(first, frame);
        EXPECT_GT(std::count(whole.begin(), whole.end(), 0xFFEBEBEBu), 20) << "row 0's text in (235, 235, 235)";
        const int width = plan_bitmap(first, frame).width;
        EXPECT_EQ(first_difference(painted_by_rows(picture, painter, first, frame), whole, width), "")
            << "all rows, frame " << frame.width << "x" << frame.height;
        // Row 4 alone painted again: its neighbours keep their pixels.
        const Panel changed = glyph_panel("Another, longer text gjy");
        EXPECT_EQ(first_difference(painted_by_rows(picture, painter, changed, frame), painted_whole_by_gdi(changed, frame),
                                   width),
                  "")
            << "one row again, frame " << frame.width << "x" << frame.height;
        // A narrower picture with the same painter, whose section is now
        // wider than its rows.
        OverlayPicture narrow;
        Panel small = glyph_panel("narrow");
        small.columns = 12;
        EXPECT_EQ(first_difference(painted_by_rows(narrow, painter, small, frame), painted_whole_by_gdi(small, frame),
                                   plan_bitmap(small, frame).width),
                  "")
            << "a narrower picture, frame " << frame.width << "x" << frame.height;
    }
}

}  // namespace
}  // namespace vesk::gpu
