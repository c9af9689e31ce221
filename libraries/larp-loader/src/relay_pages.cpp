/*
 * Hands out relay slots from pages close enough to the patched code and writes the finished relays
 * into them. A claim first looks for room in a page it already has and allocates a new one only
 * when none is in reach. A caller claims a slot, writes it, and gives it back if its patch fails
 * before use. The three public functions share one page list and take its lock for their whole
 * run.
 */
#include "relay_pages.h"

#include "larp/loader/patch_bytes.h"
#include "zelk/platform/memory_regions.h"
#include "zelk/platform/windows_text.h"

#include <fmt/format.h>

#include <windows.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace larp::loader {
namespace {

// `used` counts bytes from the front in steps of 48, so a page holds 85 slots and its last 16
// bytes stay empty.
struct RelayPage {
    std::uintptr_t base = 0;
    std::size_t used = 0;
};

struct RelayPages {
    std::mutex lock;
    std::vector<RelayPage> pages;
};

RelayPages& relay_pages() {
    // Never destroyed: relays run until the process ends.
    static auto* const instance = new RelayPages;
    return *instance;
}

std::uintptr_t distance_between(std::uintptr_t first, std::uintptr_t second) {
    return first > second ? first - second : second - first;
}

std::optional<std::uintptr_t> allocate_at(std::uintptr_t slot) {
    // Not executable yet: write_relay changes the protection when the first relay goes in.
    void* page = ::VirtualAlloc(reinterpret_cast<void*>(slot), relay_page_bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (page == nullptr) return std::nullopt;
    // Windows rounds a reservation down to its allocation granularity, so the address returned is
    // compared with the one asked for.
    if (reinterpret_cast<std::uintptr_t>(page) != slot) {
        ::VirtualFree(page, 0, MEM_RELEASE);
        return std::nullopt;
    }
    return slot;
}

// Another thread may take a free slot between the query and the
// allocation: then the probe goes on from there.
std::optional<std::uintptr_t> allocate_page_near(std::uintptr_t target) {
    constexpr std::uintptr_t lowest_usable = zelk::platform::allocation_slot_size;
    // Compared before subtracting: for a target below 1 GiB the difference would wrap to a huge
    // address.
    const std::uintptr_t lowest = target > lowest_usable + relay_probe_distance ? target - relay_probe_distance
                                                                                : lowest_usable;
    for (std::uintptr_t from = target;;) {
        const auto slot = zelk::platform::free_slot_below(from, lowest, relay_page_bytes);
        if (!slot) break;
        if (const auto page = allocate_at(*slot)) return page;
        from = *slot;
    }
    // A sum smaller than the target has wrapped, so the search is then bounded by the highest
    // address.
    const std::uintptr_t highest =
        target + relay_probe_distance < target ? UINTPTR_MAX : target + relay_probe_distance;
    for (std::uintptr_t from = target;;) {
        const auto slot = zelk::platform::free_slot_above(from, highest, relay_page_bytes);
        if (!slot) break;
        if (const auto page = allocate_at(*slot)) return page;
        from = *slot;
    }
    return std::nullopt;
}

}  // namespace

std::expected<std::uintptr_t, std::string> claim_relay_slot(std::uintptr_t target) {
    auto& relays = relay_pages();
    std::lock_guard guard(relays.lock);
    for (auto& page : relays.pages) {
        // The 1.5 GiB reach stays below the 2 GiB of a rel32, so the jump fits for any slot of the
        // page. A corrected displacement may still not fit, which build_patch reports.
        if (page.used + relay_slot_bytes <= relay_page_bytes && distance_between(page.base, target) <= relay_page_reach) {
            const std::uintptr_t slot = page.base + page.used;
            page.used += relay_slot_bytes;
            return slot;
        }
    }
    const auto page = allocate_page_near(target);
    if (!page) return std::unexpected(fmt::format("no free page near {:#x}", target));
    // The page's first slot goes to this caller, so the page starts with 48 bytes used.
    relays.pages.push_back({*page, relay_slot_bytes});
    return *page;
}

void give_back_relay_slot(std::uintptr_t slot) {
    auto& relays = relay_pages();
    std::lock_guard guard(relays.lock);
    for (auto& page : relays.pages) {
        // Only the slot claimed last in its page can be taken back: with 96 bytes used that is
        // base + 48. Any other slot stays counted as used.
        if (page.used >= relay_slot_bytes && page.base + page.used - relay_slot_bytes == slot) {
            page.used -= relay_slot_bytes;
            return;
        }
    }
}

std::expected<void, std::string> write_relay(std::uintptr_t slot, std::span<const std::uint8_t> bytes) {
    auto& relays = relay_pages();
    std::lock_guard guard(relays.lock);
    // Rounds down to the page, 0x50030 to 0x50000; a claimed slot never crosses a page end.
    void* const page = reinterpret_cast<void*>(slot & ~(std::uintptr_t{relay_page_bytes} - 1));
    DWORD before = 0;
    // The lock is held until the protection is back, or another writer could make the page
    // read-only in the middle of this copy.
    if (!::VirtualProtect(page, relay_page_bytes, PAGE_EXECUTE_READWRITE, &before)) {
        return std::unexpected(
            fmt::format("the relay page at {:#x} cannot be written: {}", slot, zelk::platform::last_error_text()));
    }
    std::memcpy(reinterpret_cast<void*>(slot), bytes.data(), bytes.size());
    DWORD ignored = 0;
    ::VirtualProtect(page, relay_page_bytes, PAGE_EXECUTE_READ, &ignored);
    ::FlushInstructionCache(::GetCurrentProcess(), reinterpret_cast<void*>(slot), bytes.size());
    return {};
}

}  // namespace larp::loader
