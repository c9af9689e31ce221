// Calling the title's natives by hash for mods.
#pragma once

#include <cstdint>

namespace zelk::host::world {

// Whether the natives table (built from the title's stubs) holds the hash.
bool has_native(std::uint64_t hash);

// 1 with the four result slots on success, 0 when refused or faulted.
std::uint64_t invoke_native(std::uint64_t hash, const std::uint64_t* arguments, std::uint32_t count,
                            std::uint64_t* result);

}  // namespace zelk::host::world
