// The title's natives as the host calls them: the table from hash to
// handler, built once from the stubs and read-only afterwards, and the
// rules that decide which natives are no longer called. Needs no OS.
#pragma once

#include "runtime/world/native_stubs.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace zelk::host::world {

// invoke takes at most this many argument slots, and a native gives four
// result slots.
inline constexpr std::uint32_t most_native_arguments = 32;
inline constexpr std::size_t native_result_slots = 4;
// Faults at the build's known harmless address tolerated in one run; the
// next one blocks its native.
inline constexpr std::uint32_t harmless_faults_allowed = 2000;

struct NativeEntry {
    std::uint64_t hash = 0;
    std::uintptr_t handler = 0;  // address in the running title
    std::uint32_t handler_offset = 0;
};

class NativeTable {
public:
    NativeTable() = default;
    NativeTable(std::span<const NativeStub> stubs, std::uintptr_t image_base);

    // The entry of this hash, or null. A native called again (a mod calls
    // the same few every tick) is found in a small memo of the ones found
    // last, before the table is searched.
    const NativeEntry* find(std::uint64_t hash) const {
        if (memo_) {
            const NativeEntry* known = memo_[memo_place(hash)].load(std::memory_order_relaxed);
            if (known != nullptr && known->hash == hash) return known;
        }
        return search(hash);
    }
    std::optional<std::uintptr_t> handler(std::uint64_t hash) const;
    bool contains(std::uint64_t hash) const { return find(hash) != nullptr; }
    std::size_t size() const { return entries_.size(); }
    // Sorted by hash.
    std::span<const NativeEntry> entries() const { return entries_; }

private:
    const NativeEntry* search(std::uint64_t hash) const;

    static constexpr std::size_t memo_size = 64;
    static std::size_t memo_place(std::uint64_t hash) { return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> 58); }

    std::vector<NativeEntry> entries_;
    // Entries of this table found last, one per place; read and written
    // from any thread without a lock (each is one pointer).
    std::unique_ptr<std::atomic<const NativeEntry*>[]> memo_;
};

// What a fault of a native means for it.
struct FaultVerdict {
    bool blocked = false;
    // For a tolerated harmless fault: which one of this run it was (1 to
    // harmless_faults_allowed); 0 otherwise.
    std::uint32_t harmless_number = 0;
};

// The natives that invoke refuses for the rest of the run (faulted, or
// blocked by hand), and the count of harmless faults.
class NativeBlocking {
public:
    bool blocked(std::uint64_t hash) const {
        // Most runs block nothing: no lock then.
        return count_.load(std::memory_order_acquire) != 0 && blocked_locked(hash);
    }
    // True when the set changed.
    bool block(std::uint64_t hash);
    bool unblock(std::uint64_t hash);
    std::size_t blocked_count() const;
    // True only for the first refusal of a native since it was blocked, so
    // the refusal is logged once.
    bool first_refusal(std::uint64_t hash);

    FaultVerdict fault(std::uint64_t hash, bool at_harmless_address);
    std::uint64_t harmless_faults() const { return harmless_faults_.load(); }

private:
    bool blocked_locked(std::uint64_t hash) const;

    mutable std::mutex lock_;
    std::unordered_map<std::uint64_t, bool> refusal_logged_;  // the blocking set
    // Read without the lock on every call: most runs block nothing.
    std::atomic<std::size_t> count_{0};
    std::atomic<std::uint64_t> harmless_faults_{0};
};

}  // namespace zelk::host::world
