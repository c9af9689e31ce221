// The words and numbers of a console command's text. Needs no OS.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::host::mods {

// The words of a text, split at white space (ASCII).
std::vector<std::string_view> split_words(std::string_view text);

// The first word (ASCII lower-cased) and the rest of the text after the
// white space that follows it.
struct CommandWords {
    std::string word;
    std::string_view arguments;
};
CommandWords command_words(std::string_view text);

// A number written in decimal or in hexadecimal with 0x; nothing for any
// other text or one that does not fit.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);
// The same with an optional sign.
std::optional<std::int64_t> parse_signed(std::string_view text);
std::optional<float> parse_float(std::string_view text);

}  // namespace zelk::host::mods
