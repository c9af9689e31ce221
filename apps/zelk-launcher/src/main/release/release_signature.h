#pragma once

#include <string_view>

namespace zelk {

// True only when `signature_text` (128 hexadecimal digits, white space
// around them allowed) is a valid pure Ed25519 signature of `message`,
// exactly as received, under `key_text` (64 hexadecimal digits, taken as it
// is: no trimming). Every malformed key or signature gives false.
bool verify_release_signature(std::string_view key_text, std::string_view message, std::string_view signature_text);

}  // namespace zelk
