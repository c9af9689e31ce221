// BLAKE3 digests as the host compares them: 64 lowercase hexadecimal
// characters.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace zelk::blake3 {

std::string blake3_hex(std::span<const std::byte> bytes);

}  // namespace zelk::blake3
