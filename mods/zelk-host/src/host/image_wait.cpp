#include "host/image_wait.h"

#include "host/host_state.h"
#include "host/tls_accessor_scan.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace zelk::host {
namespace {

constexpr DWORD readable_protections = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                                       PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

bool is_accessible(const MEMORY_BASIC_INFORMATION& region) {
    return region.State == MEM_COMMIT && (region.Protect & (PAGE_NOACCESS | PAGE_GUARD)) == 0 &&
           (region.Protect & readable_protections) != 0;
}

std::optional<MEMORY_BASIC_INFORMATION> query(std::uintptr_t address) {
    MEMORY_BASIC_INFORMATION region{};
    if (::VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof region) != sizeof region) {
        return std::nullopt;
    }
    return region;
}

// Every byte of [address, address + length) is committed and readable.
bool is_readable(std::uintptr_t address, std::size_t length) {
    const std::uintptr_t end = address + length;
    if (end < address) return false;
    while (address < end) {
        const auto region = query(address);
        if (!region || !is_accessible(*region)) return false;
        const auto region_end = reinterpret_cast<std::uintptr_t>(region->BaseAddress) + region->RegionSize;
        if (region_end <= address) return false;
        address = region_end;
    }
    return true;
}

std::span<const std::byte> bytes_at(std::uintptr_t address, std::size_t length) {
    return {reinterpret_cast<const std::byte*>(address), length};
}

std::optional<std::uint32_t> scan_executable_sections(std::uintptr_t base, const MEMORY_BASIC_INFORMATION& first) {
    // The section table lies in the headers: as much of the first region as
    // is readable, at most one page.
    const std::size_t header_length = std::min<std::size_t>(first.RegionSize, 0x1000);
    for (const auto& section : executable_sections(bytes_at(base, header_length))) {
        const std::uintptr_t start = base + section.virtual_address;
        const auto region = query(start);
        if (!region || !is_accessible(*region)) continue;
        const std::uintptr_t region_end = reinterpret_cast<std::uintptr_t>(region->BaseAddress) + region->RegionSize;
        const std::uintptr_t end = std::min<std::uintptr_t>(start + section.virtual_size, region_end);
        if (end <= start) continue;
        if (const auto accessor = find_tls_accessor(bytes_at(start, end - start), start, is_readable)) {
            return accessor->slot_index;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<TitleImage> find_title_image(const TitleHeaderValues& expected, const std::function<bool()>& give_up) {
    std::uintptr_t address = 0x10000;
    for (;;) {
        if (give_up && give_up()) return std::nullopt;
        const auto region = query(address);
        if (!region) return std::nullopt;
        const auto base = reinterpret_cast<std::uintptr_t>(region->BaseAddress);
        const bool candidate = region->Type == MEM_IMAGE && region->BaseAddress == region->AllocationBase &&
                               is_accessible(*region) && region->RegionSize >= image_header_bytes &&
                               is_title_image_start(bytes_at(base, image_header_bytes), expected);
        if (candidate) {
            const auto slot = scan_executable_sections(base, *region);
            if (!slot) return std::nullopt;
            return TitleImage{base, *slot};
        }
        const std::uintptr_t next = base + region->RegionSize;
        if (next <= address) return std::nullopt;  // wrapped
        address = next;
    }
}

std::expected<TitleImage, ImageWaitEnd> wait_for_title_image(const TitleHeaderValues& expected,
                                                             std::chrono::milliseconds limit,
                                                             std::chrono::milliseconds poll) {
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        if (runner_owns_api()) return std::unexpected(ImageWaitEnd::RunnerOwnsApi);
        if (auto image = find_title_image(expected, runner_owns_api)) return *image;
        if (runner_owns_api()) return std::unexpected(ImageWaitEnd::RunnerOwnsApi);
        if (std::chrono::steady_clock::now() - started > limit) return std::unexpected(ImageWaitEnd::TimedOut);
        sleep_unless_runner_offers(poll);
    }
}

}  // namespace zelk::host
