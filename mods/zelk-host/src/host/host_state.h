// The host's process-wide state: set once during start-up, read afterwards
// by the mods runtime and the title hooks.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace zelk::host {

inline constexpr std::uint32_t offered_api_version = 4;
inline constexpr std::uint32_t offered_api_size = 184;

// Whether a caller's table (the u32 size and version it starts with) means
// that the runner offers the mod API v4 itself.
bool table_means_runner_owns_api(const void* table);

// Set by larp_mod_main on any thread; only ever goes from false to true.
void mark_runner_owns_api();
bool runner_owns_api();
// Sleeps up to the given time, and wakes at once when a runner offers the
// API meanwhile.
void sleep_unless_runner_offers(std::chrono::milliseconds time);

void set_title_tls_index(std::uint32_t index);
std::uint32_t title_tls_index();

}  // namespace zelk::host
