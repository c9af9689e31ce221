#include "vesk/gpu/typed_text.h"

#include <algorithm>

namespace vesk::gpu {

bool TypedText::add_wanter() {
    std::lock_guard guard(lock_);
    ++wanters_;
    return true;
}

bool TypedText::remove_wanter() {
    std::lock_guard guard(lock_);
    if (wanters_ > 0) --wanters_;
    if (wanters_ == 0) queue_.clear();
    return wanters_ > 0;
}

bool TypedText::wanted() const {
    std::lock_guard guard(lock_);
    return wanters_ > 0;
}

void TypedText::push(char32_t code_point) {
    std::lock_guard guard(lock_);
    if (wanters_ == 0) return;
    if (queue_.size() == capacity) queue_.pop_front();
    queue_.push_back(code_point);
}

std::uint32_t TypedText::take(std::span<std::uint32_t> out) {
    std::lock_guard guard(lock_);
    const std::size_t written = std::min(out.size(), queue_.size());
    std::copy_n(queue_.begin(), written, out.begin());
    queue_.clear();
    return static_cast<std::uint32_t>(written);
}

TypedText& typed_text() {
    static auto* const text = new TypedText;
    return *text;
}

}  // namespace vesk::gpu
