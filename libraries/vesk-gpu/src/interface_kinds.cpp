#include "vesk/gpu/interface_kinds.h"

namespace vesk::gpu {

KindAdded InterfaceKinds::add(void** table, std::span<const SlotHook> hooks, PatchEntry patch) {
    std::lock_guard guard(adding_);
    const std::size_t known = published_.load(std::memory_order_relaxed);
    for (std::size_t index = 0; index < known; ++index)
        if (kinds_[index].table == table) return KindAdded::known;
    if (known == kinds_.size()) return KindAdded::full;

    Kind& kind = kinds_[known];
    kind.table = table;
    for (const SlotHook& hook : hooks)
        if (hook.slot < most_hooked_slot) kind.saved[hook.slot] = table[hook.slot];
    // The saved entries are seen by every thread before a hook can run.
    published_.store(known + 1, std::memory_order_release);

    bool patched = true;
    for (const SlotHook& hook : hooks)
        if (hook.slot < most_hooked_slot) patched = patch(&table[hook.slot], hook.hook) && patched;
    return patched ? KindAdded::new_kind : KindAdded::not_patched;
}

void* InterfaceKinds::original(void* const* table, unsigned slot) const noexcept {
    if (slot >= most_hooked_slot) return nullptr;
    const std::size_t known = published_.load(std::memory_order_acquire);
    for (std::size_t index = 0; index < known; ++index)
        if (kinds_[index].table == table) return kinds_[index].saved[slot];
    return nullptr;
}

}  // namespace vesk::gpu
