// The relay pages: 4096-byte pages near the patched code, cut into 48-byte
// slots, one a patch. A page is found by probing free 64 KiB slots
// downwards and then upwards from the target, up to 1 GiB away; a page made
// earlier serves every target within 1.5 GiB of it. The page list has a lock
// of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace larp::loader {

inline constexpr std::uintptr_t relay_page_reach = 0x6000'0000;      // 1.5 GiB
inline constexpr std::uintptr_t relay_probe_distance = 0x4000'0000;  // 1 GiB
inline constexpr std::size_t relay_page_bytes = 4096;

// A free slot within reach of the target; "no free page near {:#x}" when
// none can be had.
std::expected<std::uintptr_t, std::string> claim_relay_slot(std::uintptr_t target);

// Gives a claimed slot back when its patch failed before anything used it.
void give_back_relay_slot(std::uintptr_t slot);

// Writes the relay into its slot. The page stays executable all along: other
// relays in it may be running.
std::expected<void, std::string> write_relay(std::uintptr_t slot, std::span<const std::uint8_t> bytes);

}  // namespace larp::loader
