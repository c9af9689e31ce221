#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelk {

// The bytes written as hexadecimal text, two digits per byte, letters in
// either case; nothing when the length is odd or a character is not a digit.
std::optional<std::string> decode_hex(std::string_view text);

}  // namespace zelk
