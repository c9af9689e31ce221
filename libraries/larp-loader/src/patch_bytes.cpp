/*
 * Works out the jump, the padding and the relay contents by arithmetic alone, reading the
 * displaced bytes through the site's span and writing only into the value it returns. build_patch
 * runs the site check first, because its copies and corrections rely on the length and positions
 * being in range. It and instruction_after_patch share one layout, with the copy at
 * relay_copy_offset, so a change of that layout has to reach both.
 */
#include "larp/loader/patch_bytes.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace larp::loader {
namespace {

constexpr std::uint8_t relative_jump = 0xE9;
constexpr std::size_t relative_jump_bytes = 5;

// Differences of addresses in the user half of the address space, as the
// signed distance a displacement holds.
std::int64_t distance(std::uintptr_t from, std::uintptr_t to) {
    // The unsigned subtraction wraps and the cast makes it signed: from 0x2000 to 0x1000 gives
    // -0x1000.
    return static_cast<std::int64_t>(to - from);
}

bool fits_in_32_bits(std::int64_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

// Copied with memcpy because a displacement can start at any byte, aligned or not.
std::int32_t read_i32(const std::uint8_t* bytes) {
    std::int32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void write_i32(std::uint8_t* bytes, std::int32_t value) { std::memcpy(bytes, &value, sizeof value); }

void write_absolute_jump(std::uint8_t* bytes, std::uintptr_t destination) {
    // jmp qword ptr [rip + 0], the destination right behind it.
    constexpr std::uint8_t jump[] = {0xFF, 0x25, 0x00, 0x00, 0x00, 0x00};
    std::memcpy(bytes, jump, sizeof jump);
    const std::uint64_t address = destination;
    std::memcpy(bytes + sizeof jump, &address, sizeof address);
}

std::string out_of_reach(std::uintptr_t address) {
    return fmt::format("{:#x} is out of reach of a 32-bit displacement", address);
}

}  // namespace

std::expected<void, std::string> check_patch_site(std::size_t displaced_length,
                                                  std::span<const std::uint8_t> displacement_positions) {
    // Fewer than 5 bytes cannot hold the jump. At 19 the relay takes 14 + 19 + 14 = 47 bytes,
    // which still fits its 48-byte slot.
    if (displaced_length < fewest_displaced_bytes || displaced_length > most_displaced_bytes) {
        return std::unexpected(fmt::format("a detour displaces 5 to {} bytes and a patch as many as it replaces, not {}",
                                           most_displaced_bytes, displaced_length));
    }
    for (const std::uint8_t position : displacement_positions) {
        // With 5 displaced bytes, position 1 passes (1 + 4 = 5) and position 2 fails.
        if (std::size_t{position} + 4 > displaced_length) {
            return std::unexpected(fmt::format("a displacement at {} is not inside the displaced bytes", position));
        }
    }
    // Two displacements sharing a byte would each be corrected over the other.
    for (std::size_t first = 0; first < displacement_positions.size(); ++first) {
        for (std::size_t second = first + 1; second < displacement_positions.size(); ++second) {
            // Signed, so the positions may come in either order: 1 and 5 only touch, 1 and 4 share
            // a byte.
            const int apart = int{displacement_positions[first]} - int{displacement_positions[second]};
            if (apart > -4 && apart < 4) {
                return std::unexpected(fmt::format("the displacements at {} and {} overlap",
                                                   displacement_positions[first], displacement_positions[second]));
            }
        }
    }
    return {};
}

std::expected<PatchBytes, std::string> build_patch(const PatchSite& site, std::uintptr_t relay_slot) {
    if (auto checked = check_patch_site(site.displaced.size(), site.displacement_positions); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    const std::size_t length = site.displaced.size();
    PatchBytes bytes;

    // The processor adds the distance to the address behind the 5-byte jump. For a target at
    // 0x10000 and a slot at 0x9000 it is 0x9000 - 0x10005 = -0x7005.
    const std::int64_t to_relay = distance(site.target + relative_jump_bytes, relay_slot);
    if (!fits_in_32_bits(to_relay)) return std::unexpected(out_of_reach(relay_slot));
    bytes.patch[0] = relative_jump;
    write_i32(&bytes.patch[1], static_cast<std::int32_t>(to_relay));
    // For 7 displaced bytes this fills bytes 5 and 6; for exactly 5 the range is empty.
    std::fill(bytes.patch.begin() + relative_jump_bytes, bytes.patch.begin() + length, padding_byte);
    bytes.patch_length = length;

    write_absolute_jump(&bytes.relay[0], site.hook);
    std::uint8_t* const copy = &bytes.relay[relay_copy_offset];
    std::memcpy(copy, site.displaced.data(), length);
    // A displacement counts from the end of its instruction, which lies the
    // same distance behind it in the copy as at the target: only the move
    // from target to copy changes it.
    const std::uintptr_t copy_address = relay_slot + relay_copy_offset;
    // Target minus copy, not the reverse: a copy 0x1000 below the target needs every displacement
    // 0x1000 larger to refer to the same address.
    const std::int64_t moved_by = distance(copy_address, site.target);
    for (const std::uint8_t position : site.displacement_positions) {
        const std::int32_t displacement = read_i32(copy + position);
        // Added in 64 bits, so a sum beyond the 32-bit range is caught below instead of wrapping
        // to a wrong address.
        const std::int64_t corrected = std::int64_t{displacement} + moved_by;
        if (!fits_in_32_bits(corrected)) {
            const std::uintptr_t refers_to =
                site.target + position + 4 + static_cast<std::uintptr_t>(std::int64_t{displacement});
            return std::unexpected(out_of_reach(refers_to));
        }
        write_i32(copy + position, static_cast<std::int32_t>(corrected));
    }
    // Execution falls out of the copy into this jump and continues at the first byte that was not
    // displaced.
    write_absolute_jump(copy + length, site.target + length);
    bytes.relay_length = relay_copy_offset + length + absolute_jump_bytes;
    return bytes;
}

std::uintptr_t instruction_after_patch(std::uintptr_t instruction, std::uintptr_t target,
                                       std::size_t displaced_length, std::uintptr_t relay_slot) {
    // With a target at 0x1000 and 5 displaced bytes, 0x1000 and 0x1005 stay as they are, while
    // 0x1003 becomes the slot plus 14 + 3. The first comparison also keeps the unsigned
    // subtraction from wrapping.
    if (instruction <= target || instruction - target >= displaced_length) return instruction;
    return relay_slot + relay_copy_offset + (instruction - target);
}

}  // namespace larp::loader
