#include "zelk/platform/memory_regions.h"

#include <algorithm>

namespace zelk::platform {
namespace {

constexpr DWORD readable_protections = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                                       PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

constexpr std::uintptr_t slot_start(std::uintptr_t address) { return address & ~(allocation_slot_size - 1); }

}  // namespace

bool MemoryRegion::is_accessible() const {
    return state == MEM_COMMIT && (protection & (PAGE_NOACCESS | PAGE_GUARD)) == 0 &&
           (protection & readable_protections) != 0;
}

std::optional<MemoryRegion> query_memory_region(std::uintptr_t address) {
    MEMORY_BASIC_INFORMATION info{};
    if (::VirtualQuery(reinterpret_cast<const void*>(address), &info, sizeof info) != sizeof info) return std::nullopt;
    return MemoryRegion{reinterpret_cast<std::uintptr_t>(info.BaseAddress),
                        reinterpret_cast<std::uintptr_t>(info.AllocationBase),
                        info.RegionSize,
                        info.State,
                        info.Protect,
                        info.Type};
}

bool is_readable(std::uintptr_t address, std::size_t length) {
    const std::uintptr_t end = address + length;
    if (end < address) return false;
    while (address < end) {
        const auto region = query_memory_region(address);
        if (!region || !region->is_accessible()) return false;
        if (region->end() <= address) return false;
        address = region->end();
    }
    return true;
}

std::optional<std::uintptr_t> free_slot_below(std::uintptr_t address, std::uintptr_t lowest, std::size_t length) {
    if (address == 0) return std::nullopt;
    std::uintptr_t slot = slot_start(address - 1);
    while (slot >= lowest) {
        const auto region = query_memory_region(slot);
        if (!region) return std::nullopt;
        if (region->is_free() && region->end() - slot >= length) return slot;
        // Skip a whole allocation at once: the next candidate is the slot
        // below where it begins.
        const std::uintptr_t below = region->is_free() ? slot : std::min(region->allocation_base, region->base);
        if (below < allocation_slot_size) return std::nullopt;
        slot = slot_start(below - 1);
    }
    return std::nullopt;
}

std::optional<std::uintptr_t> free_slot_above(std::uintptr_t address, std::uintptr_t highest, std::size_t length) {
    std::uintptr_t slot = slot_start(address) + allocation_slot_size;
    if (slot <= address) return std::nullopt;  // wrapped
    while (slot <= highest) {
        const auto region = query_memory_region(slot);
        if (!region) return std::nullopt;
        if (region->is_free() && region->end() - slot >= length) return slot;
        const std::uintptr_t next = slot_start(region->end() + allocation_slot_size - 1);
        if (next <= slot) return std::nullopt;
        slot = next;
    }
    return std::nullopt;
}

}  // namespace zelk::platform
