#include "vesk/gpu/overlay_picture.h"

#include <algorithm>
#include <cstring>

namespace vesk::gpu {

void OverlayPicture::stop_showing() {
    shown_ = false;
    kept_ = {};
    width_ = height_ = 0;
    pixels_.clear();
    row_drawings_.clear();
}

void OverlayPicture::fill_background(int first_row, int end_row) {
    if (end_row <= first_row) return;
    const std::size_t bytes = pixel_bytes();
    std::uint32_t background = 0;
    PixelView one{{&background, 1}, 1, 1};
    fill_pixels(one, bitmap_background);
    std::byte converted[8];
    convert_pixels({&background, 1}, {converted, bytes}, format_);
    std::byte* at = pixels_.data() + static_cast<std::size_t>(first_row) * width_ * bytes;
    std::byte* const end = pixels_.data() + static_cast<std::size_t>(end_row) * width_ * bytes;
    for (; at < end; at += bytes) std::memcpy(at, converted, bytes);
}

std::expected<void, std::string> OverlayPicture::update(std::optional<Panel> panel, FrameSize frame, PixelFormat format,
                                                        RowPainter& painter) {
    if (!panel) {
        stop_showing();
        return {};
    }
    const FrameSize size = bitmap_size(*panel, frame);
    if (size.width == 0 || size.height == 0) {
        stop_showing();
        return {};
    }
    const FontMetrics metrics = font_metrics(frame);
    const std::uint64_t drawing = drawing_ + 1;
    const bool whole = !shown_ || frame != frame_ || format != format_ || size.width != width_ ||
                       panel->columns != kept_.columns;
    const int old_height = whole ? 0 : height_;
    bool changed = false;
    if (whole) {
        kept_ = {};
        frame_ = frame;
        format_ = format;
        width_ = size.width;
    }
    if (whole || size.height != height_) {
        height_ = size.height;
        pixels_.resize(static_cast<std::size_t>(width_) * height_ * pixel_bytes());
        if (whole) row_drawings_.assign(static_cast<std::size_t>(height_), drawing);
        else row_drawings_.resize(static_cast<std::size_t>(height_), drawing);
        // The padding above the first row's band never changes with the
        // rows; below the last, a row that went may have been.
        if (whole) fill_background(0, std::min(row_inset, height_));
        int below = std::min(row_inset, height_);
        for (std::size_t index = panel->rows.size(); index-- > 0;) {
            if (const auto band = row_band(index, metrics, {width_, height_})) {
                below = band->y + band->height;
                break;
            }
        }
        fill_background(below, height_);
        std::fill(row_drawings_.begin() + below, row_drawings_.end(), drawing);
        changed = true;
    }

    const std::size_t bytes = pixel_bytes();
    for (std::size_t index = 0; index < panel->rows.size(); ++index) {
        const auto band = row_band(index, metrics, {width_, height_});
        if (!band) break;
        const bool same = !whole && index < kept_.rows.size() && kept_.rows[index] == panel->rows[index] &&
                          row_band(index, metrics, {width_, old_height}) == band;
        if (same) continue;
        const auto row = plan_row(*panel, index, frame);
        if (!row) break;
        auto painted = painter.paint_row(*row, metrics);
        const auto band_width = static_cast<std::size_t>(row->band.width);
        if (!painted || painted->stride < band_width ||
            painted->pixels.size() < painted->stride * (row->band.height - 1) + band_width || row->band.x != 0 ||
            row->band.width != width_) {
            stop_showing();
            if (!painted) return std::unexpected(painted.error());
            return std::unexpected(std::string("a row of the overlay was painted at another size"));
        }
        for (int line = 0; line < row->band.height; ++line) {
            const std::size_t offset = (static_cast<std::size_t>(row->band.y) + line) * band_width * bytes;
            convert_pixels(painted->pixels.subspan(painted->stride * line, band_width),
                           std::span(pixels_).subspan(offset, band_width * bytes), format_);
        }
        std::fill_n(row_drawings_.begin() + row->band.y, row->band.height, drawing);
        changed = true;
    }
    kept_ = std::move(*panel);
    shown_ = true;
    if (changed) drawing_ = drawing;
    return {};
}

std::vector<RowRun> rows_changed_since(const PictureCopy& picture, std::uint64_t held, int first, int count) {
    std::vector<RowRun> runs;
    if (picture.drawing <= held) return runs;
    const auto end = static_cast<int>(std::min<std::int64_t>(std::int64_t{first} + std::max(count, 0),
                                                             static_cast<std::int64_t>(picture.row_drawings.size())));
    for (int row = std::max(first, 0); row < end; ++row) {
        if (picture.row_drawings[static_cast<std::size_t>(row)] <= held) continue;
        if (!runs.empty() && runs.back().first + runs.back().count == row) ++runs.back().count;
        else runs.push_back({row, 1});
    }
    return runs;
}

}  // namespace vesk::gpu
