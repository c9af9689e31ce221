// One of the overlay's pictures (a panel, or the notices) kept between
// frames in the back buffer's format, row by row: when its panel changes,
// only the rows that differ are painted and converted again, and each pixel
// row carries the drawing that last changed it, so a copier that keeps the
// picture on the GPU uploads only those rows. Needs no OS: the painting of
// a row is handed to a RowPainter (GDI on Windows).
#pragma once

#include "vesk/gpu/overlay_content.h"
#include "vesk/gpu/overlay_layout.h"
#include "vesk/gpu/overlay_pixels.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vesk::gpu {

// A row's band as painted: band.height rows of band.width pixels (blue,
// green, red, alpha; opaque), each row `stride` pixels after the one before.
struct PaintedBand {
    std::span<const std::uint32_t> pixels;
    std::size_t stride = 0;
};

class RowPainter {
public:
    virtual ~RowPainter() = default;
    // The row's band alone, with the band's top left at (0, 0): the
    // bitmap's fill, the row's background and its texts in the font of
    // these metrics. Valid until the next call.
    virtual std::expected<PaintedBand, std::string> paint_row(const RowPlan& row, FontMetrics metrics) = 0;
};

// One picture to copy into this frame's back buffer.
struct PictureCopy {
    OverlayPart part = OverlayPart::panel_0;
    std::span<const std::byte> pixels;  // the whole picture, rows without gaps
    int width = 0, height = 0;
    std::size_t pixel_bytes = 4;
    std::uint64_t drawing = 0;
    std::span<const std::uint64_t> row_drawings;
    CopyRegion region;  // of the picture, in the frame
};

class OverlayPicture {
public:
    // Brings the picture up to date with the panel for a frame of this size
    // and format. Without a panel, or with a bitmap of no pixels, it shows
    // nothing. Otherwise only the rows that differ from the kept panel's
    // are painted again (every row when the frame, the format or the
    // panel's width changed). On a failure it shows nothing, and the next
    // update paints every row.
    std::expected<void, std::string> update(std::optional<Panel> panel, FrameSize frame, PixelFormat format,
                                            RowPainter& painter);

    bool shown() const { return shown_; }
    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t pixel_bytes() const { return bytes_per_pixel(format_); }
    // Rows top-down without gaps, in the format given.
    std::span<const std::byte> pixels() const { return pixels_; }
    // Moves each time a pixel changes, never back.
    std::uint64_t drawing() const { return drawing_; }
    // For each pixel row, the drawing that last changed it.
    std::span<const std::uint64_t> row_drawings() const { return row_drawings_; }
    // The picture as a copier is handed it, as this part, at this region of
    // the frame (valid until the next update).
    PictureCopy copy_as(OverlayPart part, CopyRegion region) const {
        return {part, pixels(), width_, height_, pixel_bytes(), drawing_, row_drawings_, region};
    }

private:
    void stop_showing();
    void fill_background(int first_row, int end_row);

    bool shown_ = false;
    Panel kept_;
    FrameSize frame_;
    PixelFormat format_ = PixelFormat::blue_green_red_alpha_8;
    int width_ = 0, height_ = 0;
    std::vector<std::byte> pixels_;
    std::vector<std::uint64_t> row_drawings_;
    std::uint64_t drawing_ = 0;
};

// The runs of pixel rows from `first` (up to `count` of them) that changed
// after the drawing `held`; a copier that holds that drawing writes only
// those. Rows outside the picture count as none.
struct RowRun {
    int first = 0, count = 0;
    friend bool operator==(const RowRun&, const RowRun&) = default;
};
std::vector<RowRun> rows_changed_since(const PictureCopy& picture, std::uint64_t held, int first, int count);

}  // namespace vesk::gpu
