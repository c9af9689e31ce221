// The overlay's three pictures for one swap chain: brought up to date when
// their content or the frame's size or format changed (only the rows that
// changed are painted again), and kept in the back buffer's format, ready
// to be copied. Needs no OS: the rows are painted by the RowPainter given.
#pragma once

#include "vesk/gpu/overlay_content.h"
#include "vesk/gpu/overlay_picture.h"

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace vesk::gpu {

class OverlayPictures {
public:
    OverlayPictures(OverlayContent& content, RowPainter& painter) : content_(content), painter_(painter) {}

    // Brings the pictures up to date for a frame of this size and format
    // and returns what to copy (valid until the next prepare); none when
    // the overlay shows nothing.
    std::expected<std::span<const PictureCopy>, std::string> prepare(FrameSize frame, PixelFormat format);

private:
    struct Kept {
        bool current = false;
        std::uint64_t revision = 0;
        FrameSize frame;
        PixelFormat format = PixelFormat::blue_green_red_alpha_8;
        OverlayPicture picture;
    };

    // The notices' rows depend on the frame's size: wrapped to its width.
    std::optional<Panel> content_of(OverlayPart part, FrameSize frame);

    OverlayContent& content_;
    RowPainter& painter_;
    std::array<Kept, overlay_part_count> pictures_;
    std::array<PictureCopy, overlay_part_count> copies_;
};

}  // namespace vesk::gpu
