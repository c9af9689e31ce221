#include "vesk/gpu/overlay_pictures.h"

namespace vesk::gpu {

std::optional<Panel> OverlayPictures::content_of(OverlayPart part, FrameSize frame) {
    switch (part) {
        case OverlayPart::panel_0:
            return content_.panel(0);
        case OverlayPart::panel_1:
            return content_.panel(1);
        case OverlayPart::notices:
            break;
    }
    const auto notices = content_.notices(std::chrono::steady_clock::now());
    if (notices.empty()) return std::nullopt;
    return notices_panel(notices, frame);
}

std::expected<std::span<const PictureCopy>, std::string> OverlayPictures::prepare(FrameSize frame, PixelFormat format) {
    content_.drop_expired(std::chrono::steady_clock::now());
    const OverlayRevisions revisions = content_.revisions();
    std::size_t count = 0;
    for (std::size_t index = 0; index < overlay_part_count; ++index) {
        Kept& kept = pictures_[index];
        const auto part = static_cast<OverlayPart>(index);
        if (!kept.current || kept.revision != revisions.parts[index] || kept.frame != frame || kept.format != format) {
            // Current only once it was brought up to date: a failure is tried again.
            kept.current = false;
            if (auto updated = kept.picture.update(content_of(part, frame), frame, format, painter_); !updated)
                return std::unexpected(updated.error());
            kept.current = true;
            kept.revision = revisions.parts[index];
            kept.frame = frame;
            kept.format = format;
        }
        const OverlayPicture& picture = kept.picture;
        if (!picture.shown()) continue;
        const auto region = copy_region(place_bitmap(part, picture.width(), picture.height(), frame), picture.width(),
                                        picture.height(), frame);
        if (!region) continue;
        copies_[count++] = picture.copy_as(part, *region);
    }
    return std::span<const PictureCopy>(copies_.data(), count);
}

}  // namespace vesk::gpu
