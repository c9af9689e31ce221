// The scan of the title's code for its TLS accessor. The input is the
// code; only the code itself counts as readable, so a call's target
// outside it is never read.
//
// Properties: a found accessor is the first relative call followed by the
// 4-byte no-op whose target, inside the code, reads the TLS array from
// GS:[0x58]; its slot is what that target names; nothing is found when no
// such call is there.
#include "host/tls_accessor_scan.h"
#include "zelk/fuzz/fuzz_input.h"

#include <cstring>

namespace {

constexpr std::byte nop[] = {std::byte{0x0F}, std::byte{0x1F}, std::byte{0x40}, std::byte{0x00}};

}  // namespace

ZELK_FUZZ_TARGET(input) {
    const std::span<const std::byte> code = input.as_bytes();
    const auto start = reinterpret_cast<std::uintptr_t>(code.data());
    const auto readable = [&](std::uintptr_t address, std::size_t length) {
        return address >= start && address <= start + code.size() && length <= start + code.size() - address;
    };
    const auto found = zelk::host::find_tls_accessor(code, start, readable);

    // The same scan, one call site at a time.
    std::optional<zelk::host::TlsAccessor> expected;
    for (std::size_t at = 0; code.size() > 8 && at < code.size() - 8 && !expected; ++at) {
        if (code[at] != std::byte{0xE8} || std::memcmp(&code[at + 5], nop, sizeof nop) != 0) continue;
        std::int32_t displacement;
        std::memcpy(&displacement, &code[at + 1], 4);
        const std::uintptr_t target = start + at + 5 + static_cast<std::uintptr_t>(static_cast<std::intptr_t>(displacement));
        if (!readable(target, zelk::host::tls_accessor_bytes)) continue;
        const std::span<const std::byte, zelk::host::tls_accessor_bytes> accessor(
            code.data() + (target - start), zelk::host::tls_accessor_bytes);
        if (const auto slot = zelk::host::tls_slot_of_accessor(accessor))
            expected = zelk::host::TlsAccessor{start + at, target, *slot};
    }
    ZELK_FUZZ_EXPECT(found.has_value() == expected.has_value());
    if (found) {
        ZELK_FUZZ_EXPECT(found->call_site == expected->call_site && found->accessor == expected->accessor);
        ZELK_FUZZ_EXPECT(found->slot_index == expected->slot_index);
    }
}
