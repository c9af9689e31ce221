// The overlay's rows painted with GDI: a 32-bit top-down DIB section as wide
// as the widest row asked for and one row high, kept between rows and
// pictures; a band is filled and given the row's background in memory,
// then its texts in the overlay's font, and made opaque.
#pragma once

#include "vesk/gpu/overlay_picture.h"
#include "zelk/platform/gdi_handles.h"

#include <expected>
#include <span>
#include <string>

namespace vesk::gpu {

class GdiRowPainter final : public RowPainter {
public:
    std::expected<PaintedBand, std::string> paint_row(const RowPlan& row, FontMetrics metrics) override;

private:
    std::expected<void, std::string> fit(int width, int height);
    std::expected<void, std::string> use_font(FontMetrics metrics);

    // Destroyed from the last up: the selections put the DC's own objects
    // back before the bitmap, the font and the DC go.
    zelk::platform::UniqueMemoryDc dc_;
    zelk::platform::UniqueGdiObject bitmap_;
    zelk::platform::UniqueGdiObject font_;
    zelk::platform::SelectedGdiObject bitmap_selection_;
    zelk::platform::SelectedGdiObject font_selection_;
    std::uint32_t* bits_ = nullptr;
    int width_ = 0, height_ = 0;
    FontMetrics font_metrics_;
};

}  // namespace vesk::gpu
