// Conversions between the UTF-16 of Windows and the UTF-8 used everywhere
// else in Zelk, and the small text rules that go with them. No OS needed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::text {

// UTF-8 of a UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string utf8_from_wide(std::u16string_view wide);
// UTF-8 of a UTF-16 text, or nothing when it holds an unpaired surrogate.
std::optional<std::string> strict_utf8_from_wide(std::u16string_view wide);
// The UTF-16 units in UTF-8's encoding, an unpaired surrogate written as
// its own three bytes (ED A0-BF 80-BF) rather than replaced: not valid
// UTF-8 then, but nothing of the units is lost.
std::string generalized_utf8_from_wide(std::u16string_view wide);
// UTF-16 of a UTF-8 text; every invalid sequence becomes U+FFFD.
std::u16string wide_from_utf8(std::string_view utf8);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool is_valid_utf8(std::string_view bytes);
// The bytes with every invalid UTF-8 sequence replaced by U+FFFD.
std::string replace_invalid_utf8(std::string_view bytes);

// Unicode scalar values of valid-or-replaced UTF-8, in order.
std::u32string code_points_of(std::string_view utf8);
std::string utf8_from_code_points(std::u32string_view code_points);

std::string lower_ascii(std::string_view text);
std::string upper_ascii(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Unicode White_Space, for trimming texts that users or servers hand us.
bool is_unicode_white_space(char32_t code_point);
std::string trim_unicode_white_space(std::string_view utf8);

}  // namespace zelk::text
