// The interface tables ("kinds") whose entries the frame hooks took over,
// each with the entries it had before, so a hook finds the original that
// belongs to the object it was called on. Objects of one kind share one
// table: patching it once hooks them all. Needs no OS: the patching itself
// is handed in.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <span>

namespace vesk::gpu {

inline constexpr std::size_t most_interface_kinds = 8;
// Above the highest slot hooked (IDXGISwapChain3::ResizeBuffers1 is 39).
inline constexpr unsigned most_hooked_slot = 47;

struct SlotHook {
    unsigned slot = 0;
    void* hook = nullptr;
};

// Writes one entry of an interface table; false when it could not.
using PatchEntry = bool (*)(void** entry, void* hook);

enum class KindAdded { new_kind, known, full, not_patched };

class InterfaceKinds {
public:
    // Saves the table's entries in `hooks`' slots and patches them, unless
    // the table is known already or eight kinds are. A slot at or above
    // most_hooked_slot is left alone.
    KindAdded add(void** table, std::span<const SlotHook> hooks, PatchEntry patch);
    // The entry a slot held before it was hooked, for an object whose table
    // is this one; null when the table is none of these kinds.
    void* original(void* const* table, unsigned slot) const noexcept;
    std::size_t count() const noexcept { return published_.load(std::memory_order_acquire); }

private:
    struct Kind {
        void* const* table = nullptr;
        std::array<void*, most_hooked_slot> saved{};
    };
    std::array<Kind, most_interface_kinds> kinds_;
    std::atomic<std::size_t> published_{0};
    std::mutex adding_;
};

// The object's interface table, and the original entry of one of its
// slots.
inline void* const* interface_table(const void* object) { return *static_cast<void* const* const*>(object); }

template <typename Function>
Function original_entry(const InterfaceKinds& kinds, const void* object, unsigned slot) {
    return reinterpret_cast<Function>(kinds.original(interface_table(object), slot));
}

}  // namespace vesk::gpu
