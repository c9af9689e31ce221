// One of the overlay's pictures drawn with GDI: a 32-bit top-down DIB
// section, filled and given its row backgrounds in memory, then its texts
// in the overlay's font, and made opaque.
#pragma once

#include "vesk/gpu/overlay_layout.h"
#include "vesk/gpu/overlay_pixels.h"
#include "zelk/platform/gdi_handles.h"

#include <expected>
#include <string>

namespace vesk::gpu {

class GdiBitmap {
public:
    // Draws the plan with the font of these metrics. The pixels (blue,
    // green, red, alpha) stay valid until the next paint; a plan of no
    // pixels gives an empty view.
    std::expected<PixelView, std::string> paint(const BitmapPlan& plan, FontMetrics metrics);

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
