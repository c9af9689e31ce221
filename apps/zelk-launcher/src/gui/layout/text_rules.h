// The window's text rules: shortening, wrapping, cutting and splitting.
// Lengths count Unicode scalar values, never bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::gui {

// A text of at most `limit` characters unchanged; a longer one as "…" and
// its last limit - 1 characters, exactly `limit` long.
std::string shorten_left(std::string_view text, std::size_t limit);

// The characters with U+200A HAIR SPACE between every two, for the
// letter-spaced labels.
std::string hair_spaced(std::string_view text);

// The result message's lines: words split on Unicode white space and joined
// with one space while a line stays within `width` characters. A longer word
// is never cut. Always at least one line (an empty one for an empty text).
std::vector<std::string> wrap_words(std::string_view text, std::size_t width = 84);

// An activity line of more than 82 characters as its first 81 and "…".
std::string cut_activity_line(std::string_view line);

// A progress string as activity lines: split at each line feed, a carriage
// return before it dropped; a trailing line feed adds no empty line and an
// empty string adds nothing.
std::vector<std::string> split_progress_lines(std::string_view text);

// One, two or three dots, changing three times a second.
int animated_dot_count(float t);
std::string with_animated_dots(std::string_view text, float t);

}  // namespace zelk::gui
