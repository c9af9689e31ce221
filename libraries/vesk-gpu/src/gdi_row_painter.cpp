/*
 * Paints one overlay row at a time into a memory section that both GDI and this code write to.
 * paint_row calls fit for a drawing context and a large enough section, then use_font, which
 * selects into that context and so has to come second. Backgrounds and alpha are written straight
 * through bits_ and texts by GDI, with a flush at each change between the two. The returned band
 * points into the shared section, so the next row painted overwrites or replaces it.
 */
#include "gdi_row_painter.h"

#include "zelk/platform/windows_text.h"
#include "zelk/text/utf.h"

#include <fmt/format.h>

#include <algorithm>

namespace vesk::gpu {

using zelk::platform::last_error_text;

std::expected<void, std::string> GdiRowPainter::fit(int width, int height) {
    if (!dc_) {
        dc_.reset(::CreateCompatibleDC(nullptr));
        if (!dc_) return std::unexpected("GDI gave no drawing context: " + last_error_text());
    }
    // Grown only: rows of other widths and heights fit the same section.
    if (bitmap_ && width <= width_ && height <= height_) return {};
    // Each side grows on its own, so earlier rows still fit: a 400x20 section asked for 300x24
    // becomes 400x24.
    width = std::max(width, width_);
    height = std::max(height, height_);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    zelk::platform::UniqueGdiObject bitmap(::CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || bits == nullptr)
        return std::unexpected(fmt::format("GDI gave no {}x{} bitmap: {}", width, height, last_error_text()));

    // The old bitmap must leave the context before the assignment below deletes it, since GDI
    // objects are not to be deleted while selected.
    bitmap_selection_ = {};
    bitmap_ = std::move(bitmap);
    bitmap_selection_ = zelk::platform::SelectedGdiObject(dc_.get(), bitmap_.get());
    if (!bitmap_selection_.selected()) {
        // An empty bitmap_ makes the next call build a new section rather than reuse the old bits_
        // and sizes.
        bitmap_.reset();
        return std::unexpected("GDI did not select the bitmap: " + last_error_text());
    }
    bits_ = static_cast<std::uint32_t*>(bits);
    width_ = width;
    height_ = height;
    return {};
}

std::expected<void, std::string> GdiRowPainter::use_font(FontMetrics metrics) {
    if (font_ && metrics == font_metrics_) return {};
    // FIXED_PITCH | FF_MODERN: where Consolas is missing, a monospaced face
    // keeps the columns in line.
    zelk::platform::UniqueGdiObject font(::CreateFontW(metrics.char_height, metrics.char_width, 0, 0, FW_NORMAL, FALSE,
                                                       FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                                       CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                                                       FIXED_PITCH | FF_MODERN, L"Consolas"));
    if (!font) return std::unexpected("GDI gave no Consolas font: " + last_error_text());
    // Deselected first for the same reason as the bitmap in fit.
    font_selection_ = {};
    font_ = std::move(font);
    font_selection_ = zelk::platform::SelectedGdiObject(dc_.get(), font_.get());
    if (!font_selection_.selected()) {
        font_.reset();
        return std::unexpected("GDI did not select the font: " + last_error_text());
    }
    font_metrics_ = metrics;
    return {};
}

std::expected<PaintedBand, std::string> GdiRowPainter::paint_row(const RowPlan& row, FontMetrics metrics) {
    const PixelRect band = row.band;
    if (band.width <= 0 || band.height <= 0) return PaintedBand{};
    // A band cut short by the picture's edge still asks for a full row's height, so the next whole
    // row need not grow the section.
    if (auto fitted = fit(band.width, std::max(band.height, metrics.row_height)); !fitted)
        return std::unexpected(fitted.error());
    if (auto font = use_font(metrics); !font) return std::unexpected(font.error());

    // The section's first band.height rows, band.width pixels of each.
    const PixelView rows{{bits_, static_cast<std::size_t>(width_) * static_cast<std::size_t>(band.height)}, width_,
                         band.height};
    ::GdiFlush();
    fill_rect(rows, {0, 0, band.width, band.height}, bitmap_background);
    for (const FilledRect& fill : row.fills) {
        // Cut to the band: the section may be wider than the bitmap.
        const int right = std::min(fill.rect.x + fill.rect.width, band.x + band.width);
        // Fills come in picture coordinates and are moved to the band's. With a band 100 wide at x
        // 0, a fill at x 8 of width 200 ends at 100 and is 92 wide.
        fill_rect(rows, {fill.rect.x - band.x, fill.rect.y - band.y, right - fill.rect.x, fill.rect.height}, fill.colour);
    }

    ::SetBkMode(dc_.get(), TRANSPARENT);
    RECT clip{0, 0, band.width, band.height};
    for (const TextRun& run : row.texts) {
        const std::u16string text = zelk::text::wide_from_utf8(run.text);
        ::SetTextColor(dc_.get(), RGB(run.colour.red, run.colour.green, run.colour.blue));
        ::ExtTextOutW(dc_.get(), run.at.x - band.x, run.at.y - band.y, ETO_CLIPPED, &clip,
                      reinterpret_cast<const wchar_t*>(text.data()), static_cast<UINT>(text.size()), nullptr);
    }
    ::GdiFlush();
    // Runs after the flush, because text drawn later would disturb the alpha again. Lines are
    // width_ pixels apart, but only the band's own pixels are touched.
    for (int line = 0; line < band.height; ++line)
        make_opaque({rows.pixels.subspan(static_cast<std::size_t>(line) * width_, static_cast<std::size_t>(band.width)),
                     band.width, 1});
    return PaintedBand{rows.pixels, static_cast<std::size_t>(width_)};
}

}  // namespace vesk::gpu
