// The digest by which the host knows a build of the title: BLAKE3 over the
// whole executable, as 64 lowercase hexadecimal characters.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace zelk::title_digest {

std::string blake3_hex(std::span<const std::byte> bytes);

}  // namespace zelk::title_digest
