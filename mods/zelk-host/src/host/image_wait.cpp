#include "host/image_wait.h"

#include "host/host_state.h"
#include "host/tls_accessor_scan.h"

#include "zelk/platform/memory_regions.h"

#include <algorithm>

namespace zelk::host {
namespace {

using platform::MemoryRegion;
using platform::query_memory_region;

std::span<const std::byte> bytes_at(std::uintptr_t address, std::size_t length) {
    return {reinterpret_cast<const std::byte*>(address), length};
}

std::optional<std::uint32_t> scan_executable_sections(std::uintptr_t base, const MemoryRegion& first) {
    // The section table lies in the headers: as much of the first region as
    // is readable, at most one page.
    const std::size_t header_length = std::min<std::size_t>(first.size, 0x1000);
    for (const auto& section : executable_sections(bytes_at(base, header_length))) {
        const std::uintptr_t start = base + section.virtual_address;
        const auto region = query_memory_region(start);
        if (!region || !region->is_accessible()) continue;
        const std::uintptr_t end = std::min<std::uintptr_t>(start + section.virtual_size, region->end());
        if (end <= start) continue;
        if (const auto accessor = find_tls_accessor(bytes_at(start, end - start), start, platform::is_readable)) {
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
        const auto region = query_memory_region(address);
        if (!region) return std::nullopt;
        const std::uintptr_t base = region->base;
        const bool candidate = region->type == MEM_IMAGE && region->base == region->allocation_base &&
                               region->is_accessible() && region->size >= image_header_bytes &&
                               is_title_image_start(bytes_at(base, image_header_bytes), expected);
        if (candidate) {
            const auto slot = scan_executable_sections(base, *region);
            if (!slot) return std::nullopt;
            return TitleImage{base, *slot};
        }
        const std::uintptr_t next = region->end();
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
