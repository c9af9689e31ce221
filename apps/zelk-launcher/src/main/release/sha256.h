#pragma once

#include <string>
#include <string_view>

namespace zelk {

// SHA-256 of the bytes as 64 lowercase hexadecimal digits. Digests are
// compared as exact text, so a digest written in upper case never matches.
// Empty only when the library itself fails.
std::string sha256_hex(std::string_view bytes);

// Whether a digest from sha256_hex is the expected text. A digest the
// library failed to make matches nothing, not even an empty expectation,
// so every check that meets such a failure refuses.
bool digest_matches(std::string_view computed, std::string_view expected);

}  // namespace zelk
