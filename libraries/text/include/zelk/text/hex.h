// Bytes as hexadecimal text, and hexadecimal text as bytes: digests are
// shown and compared as text, keys and signatures arrive as text.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelk::text {

// Two lowercase digits per byte.
std::string lowercase_hex(std::span<const unsigned char> bytes);

// The bytes written as hexadecimal text, two digits per byte, letters in
// either case; nothing when the length is odd or a character is not a digit.
std::optional<std::string> decode_hex(std::string_view text);

}  // namespace zelk::text
