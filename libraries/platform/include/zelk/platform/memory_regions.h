// This process's address space as VirtualQuery reports it: one region at a
// time, whether bytes may be read, and the free allocation slots near an
// address. The host's image wait and the relay pages of larp-loader both
// look at memory through here.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zelk::platform {

struct MemoryRegion {
    std::uintptr_t base = 0;
    std::uintptr_t allocation_base = 0;
    std::size_t size = 0;
    DWORD state = 0;       // MEM_COMMIT, MEM_RESERVE or MEM_FREE
    DWORD protection = 0;  // PAGE_*; 0 for free and reserved regions
    DWORD type = 0;        // MEM_IMAGE, MEM_MAPPED or MEM_PRIVATE

    [[nodiscard]] std::uintptr_t end() const { return base + size; }
    [[nodiscard]] bool is_free() const { return state == MEM_FREE; }
    // Committed, readable, and neither PAGE_NOACCESS nor PAGE_GUARD.
    [[nodiscard]] bool is_accessible() const;
};

// The region that holds the address; nothing when the query fails (beyond
// the highest user address, for one).
std::optional<MemoryRegion> query_memory_region(std::uintptr_t address);

// Every byte of [address, address + length) is committed and readable.
bool is_readable(std::uintptr_t address, std::size_t length);

// Allocations start on this boundary (the allocation granularity).
inline constexpr std::uintptr_t allocation_slot_size = 0x10000;

// The nearest slot start below `address` (exclusive) and at or above
// `lowest` whose slot is free for at least `length` bytes; found with one
// query per region, not per slot.
std::optional<std::uintptr_t> free_slot_below(std::uintptr_t address, std::uintptr_t lowest, std::size_t length);
// The same above `address` (exclusive), at or below `highest`.
std::optional<std::uintptr_t> free_slot_above(std::uintptr_t address, std::uintptr_t highest, std::size_t length);

}  // namespace zelk::platform
