// What a console user's typed answer means. No OS needed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelk {

// A number from the runner list: an optional "+", then one or more digits
// 0-9 and nothing else, fitting in 64 bits. White space around it is
// allowed.
std::optional<std::uint64_t> list_number_in(std::string_view answer);

// A typed or pasted path: white space and then double quotes removed from
// both ends.
std::string path_text_in(std::string_view answer);

}  // namespace zelk
