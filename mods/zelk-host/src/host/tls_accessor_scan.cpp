#include "host/tls_accessor_scan.h"

#include <cstring>

namespace zelk::host {
namespace {

constexpr std::byte relative_call{0xE8};
constexpr std::byte four_byte_nop[] = {std::byte{0x0F}, std::byte{0x1F}, std::byte{0x40}, std::byte{0x00}};
constexpr std::uint32_t tls_array_offset = 0x58;  // TEB.ThreadLocalStoragePointer

std::uint32_t u32_at(const std::byte* bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

}  // namespace

std::optional<std::uint32_t> tls_slot_of_accessor(std::span<const std::byte, tls_accessor_bytes> accessor) {
    // mov r64, gs:[disp32]: 65 48 8B or 65 4C 8B, displacement at +5.
    if (accessor[0] != std::byte{0x65} || (accessor[1] != std::byte{0x48} && accessor[1] != std::byte{0x4C}) ||
        accessor[2] != std::byte{0x8B}) {
        return std::nullopt;
    }
    if (u32_at(&accessor[5]) != tls_array_offset) return std::nullopt;
    // The next instruction reads [array + slot * 8]; a SIB byte after its
    // ModRM (low three bits 4) moves the displacement one byte on.
    const bool has_sib = (std::to_integer<unsigned>(accessor[11]) & 7u) == 4u;
    return u32_at(&accessor[has_sib ? 13 : 12]) / 8;
}

std::optional<TlsAccessor> find_tls_accessor(std::span<const std::byte> code, std::uintptr_t code_address,
                                             const ReadableCheck& readable) {
    if (code.size() <= 8) return std::nullopt;
    const std::size_t end = code.size() - 8;
    for (std::size_t at = 0; at < end; ++at) {
        if (code[at] != relative_call || std::memcmp(&code[at + 5], four_byte_nop, sizeof four_byte_nop) != 0) continue;
        const auto displacement = static_cast<std::int32_t>(u32_at(&code[at + 1]));
        const std::uintptr_t target =
            code_address + at + 5 + static_cast<std::uintptr_t>(static_cast<std::intptr_t>(displacement));
        if (!readable(target, tls_accessor_bytes)) continue;
        std::byte accessor[tls_accessor_bytes];
        std::memcpy(accessor, reinterpret_cast<const void*>(target), sizeof accessor);
        if (const auto slot = tls_slot_of_accessor(accessor)) return TlsAccessor{code_address + at, target, *slot};
    }
    return std::nullopt;
}

}  // namespace zelk::host
