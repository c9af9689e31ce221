#pragma once

#include <string>
#include <string_view>

namespace zelk {

// SHA-256 of the bytes as 64 lowercase hexadecimal digits. Digests are
// compared as exact text, so a digest written in upper case never matches.
std::string sha256_hex(std::string_view bytes);

}  // namespace zelk
