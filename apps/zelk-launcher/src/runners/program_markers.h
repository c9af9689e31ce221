// Reading a runner program once to find the markers in it.
#pragma once

#include "runners/runner_markers.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace zelk {

// Only this much of a program is read: the markers sit in its code and data,
// not in whatever is appended after.
inline constexpr std::uint64_t program_scan_limit = 536'870'912;
// A program shorter than this is no runner build; its bytes are not trusted.
inline constexpr std::uint64_t program_scan_minimum = 65'536;

// The markers in the first program_scan_limit bytes, read in fixed chunks;
// nothing when the file cannot be opened or read, or holds fewer than
// program_scan_minimum bytes.
std::optional<FoundMarkers> read_program_markers(const std::filesystem::path& program);

}  // namespace zelk
