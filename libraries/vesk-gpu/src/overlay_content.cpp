#include "vesk/gpu/overlay_content.h"

#include <algorithm>
#include <iterator>

namespace vesk::gpu {
namespace {

std::size_t part_of_panel(std::uint32_t index) {
    return static_cast<std::size_t>(index == 0 ? OverlayPart::panel_0 : OverlayPart::panel_1);
}
constexpr auto notices_part = static_cast<std::size_t>(OverlayPart::notices);

}  // namespace

bool OverlayContent::set_panel(std::uint32_t index, Panel panel) {
    if (index >= panel_count) return false;
    std::lock_guard guard(lock_);
    if (panels_[index] == panel) return false;
    panels_[index] = std::move(panel);
    ++revisions_.parts[part_of_panel(index)];
    return true;
}

void OverlayContent::clear_panel(std::uint32_t index) {
    if (index >= panel_count) return;
    std::lock_guard guard(lock_);
    if (!panels_[index]) return;
    panels_[index].reset();
    ++revisions_.parts[part_of_panel(index)];
}

std::optional<Panel> OverlayContent::panel(std::uint32_t index) const {
    if (index >= panel_count) return std::nullopt;
    std::lock_guard guard(lock_);
    return panels_[index];
}

void OverlayContent::add_notice(Notice notice) {
    std::lock_guard guard(lock_);
    if (notices_.size() >= most_notices) notices_.erase(notices_.begin(), notices_.end() - (most_notices - 1));
    notices_.push_back(std::move(notice));
    ++revisions_.parts[notices_part];
}

std::vector<Notice> OverlayContent::notices(std::chrono::steady_clock::time_point now) {
    std::lock_guard guard(lock_);
    drop_expired_locked(now);
    return notices_;
}

void OverlayContent::drop_expired(std::chrono::steady_clock::time_point now) {
    std::lock_guard guard(lock_);
    drop_expired_locked(now);
}

void OverlayContent::drop_notices_of(std::string_view mod_name) {
    std::lock_guard guard(lock_);
    if (std::erase_if(notices_, [&](const Notice& notice) { return notice.mod_name == mod_name; }) > 0)
        ++revisions_.parts[notices_part];
}

void OverlayContent::drop_expired_locked(std::chrono::steady_clock::time_point now) {
    if (std::erase_if(notices_, [now](const Notice& notice) { return notice.expires <= now; }) > 0)
        ++revisions_.parts[notices_part];
}

bool OverlayContent::shows_nothing(std::chrono::steady_clock::time_point now) {
    std::lock_guard guard(lock_);
    drop_expired_locked(now);
    return notices_.empty() && std::none_of(std::begin(panels_), std::end(panels_), [](const auto& panel) { return panel.has_value(); });
}

OverlayRevisions OverlayContent::revisions() const {
    std::lock_guard guard(lock_);
    return revisions_;
}

OverlayContent& overlay_content() {
    // Never destroyed: the title's render thread may present while the
    // process ends.
    static auto* const content = new OverlayContent;
    return *content;
}

void refresh_overlay() { overlay_content().drop_expired(std::chrono::steady_clock::now()); }

}  // namespace vesk::gpu
