#include "runtime/world/native_table.h"

#include <algorithm>

namespace zelk::host::world {

NativeTable::NativeTable(std::span<const NativeStub> stubs, std::uintptr_t image_base) {
    entries_.reserve(stubs.size());
    for (const auto& stub : stubs) entries_.push_back({stub.hash, image_base + stub.handler, stub.handler});
    std::sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) { return a.hash < b.hash; });
    // One handler per hash: the first stub found for it.
    entries_.erase(std::unique(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) { return a.hash == b.hash; }),
                   entries_.end());
    memo_ = std::make_unique<std::atomic<const NativeEntry*>[]>(memo_size);
}

const NativeEntry* NativeTable::search(std::uint64_t hash) const {
    if (!memo_) return nullptr;
    const auto found = std::lower_bound(entries_.begin(), entries_.end(), hash,
                                        [](const NativeEntry& entry, std::uint64_t wanted) { return entry.hash < wanted; });
    if (found == entries_.end() || found->hash != hash) return nullptr;
    memo_[memo_place(hash)].store(&*found, std::memory_order_relaxed);
    return &*found;
}

std::optional<std::uintptr_t> NativeTable::handler(std::uint64_t hash) const {
    if (const NativeEntry* entry = find(hash)) return entry->handler;
    return std::nullopt;
}

bool NativeBlocking::blocked_locked(std::uint64_t hash) const {
    std::lock_guard guard(lock_);
    return refusal_logged_.contains(hash);
}

bool NativeBlocking::block(std::uint64_t hash) {
    std::lock_guard guard(lock_);
    const bool added = refusal_logged_.try_emplace(hash, false).second;
    count_.store(refusal_logged_.size(), std::memory_order_release);
    return added;
}

bool NativeBlocking::unblock(std::uint64_t hash) {
    std::lock_guard guard(lock_);
    const bool removed = refusal_logged_.erase(hash) != 0;
    count_.store(refusal_logged_.size(), std::memory_order_release);
    return removed;
}

std::size_t NativeBlocking::blocked_count() const { return count_.load(std::memory_order_acquire); }

bool NativeBlocking::first_refusal(std::uint64_t hash) {
    std::lock_guard guard(lock_);
    const auto found = refusal_logged_.find(hash);
    if (found == refusal_logged_.end() || found->second) return false;
    found->second = true;
    return true;
}

FaultVerdict NativeBlocking::fault(std::uint64_t hash, bool at_harmless_address) {
    if (at_harmless_address) {
        const std::uint64_t number = harmless_faults_.fetch_add(1) + 1;
        if (number <= harmless_faults_allowed) return {false, static_cast<std::uint32_t>(number)};
    }
    block(hash);
    return {true, 0};
}

}  // namespace zelk::host::world
