// The bytes of a detour or replacement, built without the OS: what is
// written at the target (a jump to the relay, then padding) and what goes
// into the target's 48-byte relay slot (an absolute jump to the hook, the
// displaced bytes with their rel32 displacements corrected for the new
// place, and an absolute jump back behind them).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace larp::loader {

inline constexpr std::size_t fewest_displaced_bytes = 5;  // the E9 rel32 jump
inline constexpr std::size_t most_displaced_bytes = 19;
inline constexpr std::size_t relay_slot_bytes = 48;
// FF 25 00 00 00 00 followed by the 8-byte destination.
inline constexpr std::size_t absolute_jump_bytes = 14;
// Where the copy of the displaced bytes sits inside a relay slot; calling
// it runs the target's own function.
inline constexpr std::size_t relay_copy_offset = absolute_jump_bytes;
// Fills the displaced bytes behind the jump: anything that still jumps into
// them stops at once with a breakpoint instead of running half an
// instruction.
inline constexpr std::uint8_t padding_byte = 0xCC;

// One patch as the pure builder sees it: where, the bytes found there, the
// positions of 32-bit relative displacements inside them, and where calls go.
// The displaced bytes must be whole instructions that run anywhere once those
// displacements are corrected (no short jump out of them).
struct PatchSite {
    std::uintptr_t target = 0;
    std::span<const std::uint8_t> displaced;
    std::span<const std::uint8_t> displacement_positions;
    std::uintptr_t hook = 0;
};

// The checks that need nothing but the request: 5 to 19 displaced bytes,
// and every displacement's four bytes inside them, none overlapping another.
std::expected<void, std::string> check_patch_site(std::size_t displaced_length,
                                                  std::span<const std::uint8_t> displacement_positions);

struct PatchBytes {
    std::array<std::uint8_t, relay_slot_bytes> relay{};
    std::size_t relay_length = 0;
    std::array<std::uint8_t, most_displaced_bytes> patch{};
    std::size_t patch_length = 0;

    [[nodiscard]] std::span<const std::uint8_t> relay_bytes() const { return {relay.data(), relay_length}; }
    [[nodiscard]] std::span<const std::uint8_t> patch_bytes() const { return {patch.data(), patch_length}; }
};

// The bytes for a relay slot at `relay_slot`. Fails with the site's own
// check, or when the jump to the relay or a corrected displacement does not
// fit in 32 bits.
std::expected<PatchBytes, std::string> build_patch(const PatchSite& site, std::uintptr_t relay_slot);

// Where a thread stopped at `instruction` goes on once the patch is written:
// past the first displaced byte and inside them, the same instruction in the
// relay's copy; anywhere else where it was (at the target itself it now runs
// the new jump, which is the same as a call arriving after the patch).
std::uintptr_t instruction_after_patch(std::uintptr_t instruction, std::uintptr_t target,
                                       std::size_t displaced_length, std::uintptr_t relay_slot);

}  // namespace larp::loader
