// The overlay's three pictures for one swap chain: drawn again only when
// their content or the frame's size or byte order changed, and kept in the
// back buffer's byte order, ready to be copied.
#pragma once

#include "gdi_bitmap.h"

#include "vesk/gpu/overlay_content.h"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vesk::gpu {

// One picture's pixels to copy into the back buffer this frame.
struct PictureCopy {
    OverlayPart part = OverlayPart::panel_0;
    // Moves each time the picture is drawn again, so a copier that keeps
    // pixels of its own knows when they are stale.
    std::uint64_t drawing = 0;
    std::span<const std::uint32_t> pixels;  // the whole bitmap, rows without gaps
    int bitmap_width = 0;
    CopyRegion region;
};

class OverlayPictures {
public:
    explicit OverlayPictures(OverlayContent& content) : content_(content) {}

    // Brings the pictures up to date for a frame of this size and order and
    // returns what to copy; none when the overlay shows nothing.
    std::expected<std::vector<PictureCopy>, std::string> prepare(FrameSize frame, ChannelOrder order);

    // Every picture is drawn again at the next prepare.
    void forget() noexcept;

private:
    struct Picture {
        bool drawn = false;
        std::uint64_t revision = 0;
        FrameSize frame;
        ChannelOrder order = ChannelOrder::blue_green_red_alpha;
        std::uint64_t drawing = 0;
        GdiBitmap bitmap;
        std::vector<std::uint32_t> ready;
        int width = 0;
        std::optional<CopyRegion> region;
    };

    std::optional<Panel> content_of(OverlayPart part);
    std::expected<void, std::string> draw(Picture& picture, OverlayPart part, FrameSize frame, ChannelOrder order);

    OverlayContent& content_;
    std::array<Picture, overlay_part_count> pictures_;
    std::uint64_t drawings_ = 0;
};

}  // namespace vesk::gpu
