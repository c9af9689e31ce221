#include "overlay_pictures.h"

namespace vesk::gpu {

std::optional<Panel> OverlayPictures::content_of(OverlayPart part) {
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
    return notices_panel(notices);
}

std::expected<void, std::string> OverlayPictures::draw(Picture& picture, OverlayPart part, FrameSize frame,
                                                       ChannelOrder order) {
    picture.region.reset();
    picture.ready.clear();
    const auto panel = content_of(part);
    if (!panel) return {};
    const BitmapPlan plan = plan_bitmap(*panel, frame);
    auto painted = picture.bitmap.paint(plan, font_metrics(frame));
    if (!painted) return std::unexpected(painted.error());
    if (painted->pixels.empty()) return {};
    picture.ready.resize(painted->pixels.size());
    convert_pixels(painted->pixels, picture.ready, order);
    picture.width = painted->width;
    picture.region = copy_region(place_bitmap(part, painted->width, painted->height, frame), painted->width,
                                 painted->height, frame);
    picture.drawing = ++drawings_;
    return {};
}

std::expected<std::vector<PictureCopy>, std::string> OverlayPictures::prepare(FrameSize frame, ChannelOrder order) {
    content_.drop_expired(std::chrono::steady_clock::now());
    const OverlayRevisions revisions = content_.revisions();
    std::vector<PictureCopy> copies;
    for (std::size_t index = 0; index < overlay_part_count; ++index) {
        Picture& picture = pictures_[index];
        const auto part = static_cast<OverlayPart>(index);
        if (!picture.drawn || picture.revision != revisions.parts[index] || picture.frame != frame ||
            picture.order != order) {
            // Marked as drawn only once it was: a failure is tried again.
            picture.drawn = false;
            if (auto drawn = draw(picture, part, frame, order); !drawn) return std::unexpected(drawn.error());
            picture.drawn = true;
            picture.revision = revisions.parts[index];
            picture.frame = frame;
            picture.order = order;
        }
        if (picture.region) copies.push_back({part, picture.drawing, picture.ready, picture.width, *picture.region});
    }
    return copies;
}

void OverlayPictures::forget() noexcept {
    for (Picture& picture : pictures_) picture.drawn = false;
}

}  // namespace vesk::gpu
