#include "vesk/gpu/overlay_content.h"

#include <algorithm>

namespace vesk::gpu {

bool OverlayContent::set_panel(std::uint32_t index, Panel panel) {
    if (index >= panel_count) return false;
    std::lock_guard guard(lock_);
    if (panels_[index] == panel) return false;
    panels_[index] = std::move(panel);
    return true;
}

void OverlayContent::clear_panel(std::uint32_t index) {
    if (index >= panel_count) return;
    std::lock_guard guard(lock_);
    panels_[index].reset();
}

std::optional<Panel> OverlayContent::panel(std::uint32_t index) const {
    if (index >= panel_count) return std::nullopt;
    std::lock_guard guard(lock_);
    return panels_[index];
}

void OverlayContent::add_notice(Notice notice) {
    std::lock_guard guard(lock_);
    notices_.push_back(std::move(notice));
}

std::vector<Notice> OverlayContent::notices(std::chrono::steady_clock::time_point now) {
    std::lock_guard guard(lock_);
    std::erase_if(notices_, [now](const Notice& notice) { return notice.expires <= now; });
    return notices_;
}

OverlayContent& overlay_content() {
    // Never destroyed: the title's render thread may present while the
    // process ends.
    static auto* const content = new OverlayContent;
    return *content;
}

}  // namespace vesk::gpu
