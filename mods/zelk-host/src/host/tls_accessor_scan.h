// Finding the title's TLS accessor in its code: a relative call directly
// followed by the 4-byte no-op 0F 1F 40 00, whose target loads the TLS array
// from GS:[0x58] and then one slot of it. The slot is the title's TLS index.
// Pure byte rules, no OS: the caller says which addresses may be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace zelk::host {

struct TlsAccessor {
    std::uintptr_t call_site = 0;
    std::uintptr_t accessor = 0;
    std::uint32_t slot_index = 0;
};

// Tells whether [address, address + length) is committed and readable.
using ReadableCheck = std::function<bool(std::uintptr_t address, std::size_t length)>;

// How many bytes of a call's target are looked at.
inline constexpr std::size_t tls_accessor_bytes = 17;

// Scans code (which lies at code_address) up to 8 bytes before its end and
// returns the first call whose target is such an accessor. The target is
// read only after readable(target, 17) said yes, and in place: it may lie
// outside the scanned bytes.
std::optional<TlsAccessor> find_tls_accessor(std::span<const std::byte> code, std::uintptr_t code_address,
                                             const ReadableCheck& readable);

// Whether 17 bytes at an accessor are one, and the slot index they name.
std::optional<std::uint32_t> tls_slot_of_accessor(std::span<const std::byte, tls_accessor_bytes> accessor);

}  // namespace zelk::host
