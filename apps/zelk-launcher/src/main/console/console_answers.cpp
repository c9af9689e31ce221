/*
 * Trims white space from a typed answer, then reads it as a number or strips the quotes around a
 * path.
 */
#include "main/console/console_answers.h"

#include "zelk/text/utf.h"

#include <limits>

namespace zelk {

std::optional<std::uint64_t> list_number_in(std::string_view answer) {
    const std::string trimmed = text::trim_unicode_white_space(answer);
    std::string_view digits = trimmed;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, because unsigned arithmetic would wrap silently. After
        // 1844674407370955161 a digit 5 still fits and a 6 is refused.
        if (value > (largest - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::string path_text_in(std::string_view answer) {
    const std::string trimmed = text::trim_unicode_white_space(answer);
    std::string_view path = trimmed;
    while (!path.empty() && path.front() == '"') path.remove_prefix(1);
    while (!path.empty() && path.back() == '"') path.remove_suffix(1);
    // Copied because path only views the local trimmed string.
    return std::string(path);
}

}  // namespace zelk
