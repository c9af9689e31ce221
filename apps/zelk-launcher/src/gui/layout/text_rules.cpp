/*
 * Shortens, spaces, wraps and splits the window's texts and adds the moving dots. The functions
 * that count characters decode the text to code points, work on those and encode the result as
 * UTF-8, so a cut never lands inside a multi-byte character. split_progress_lines can stay on
 * bytes, because a line feed or carriage return byte never occurs within a multi-byte UTF-8
 * sequence.
 */
#include "gui/layout/text_rules.h"

#include "zelk/text/utf.h"

#include <cmath>

namespace zelk::gui {

std::string shorten_left(std::string_view text, std::size_t limit) {
    const std::u32string characters = text::code_points_of(text);
    if (characters.size() <= limit) return std::string(text);
    // With limit 0 the unsigned limit - 1 below would wrap around and make substr start past the
    // end, which throws.
    if (limit == 0) return {};
    std::u32string shortened = U"\u2026";
    // "abcdef" with limit 4 keeps the last three characters and becomes "…def".
    shortened += characters.substr(characters.size() - (limit - 1));
    return text::utf8_from_code_points(shortened);
}

std::string hair_spaced(std::string_view text) {
    const std::u32string characters = text::code_points_of(text);
    std::u32string spaced;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (i > 0) spaced.push_back(U'\u200A');
        spaced.push_back(characters[i]);
    }
    return text::utf8_from_code_points(spaced);
}

std::vector<std::string> wrap_words(std::string_view text, std::size_t width) {
    std::vector<std::u32string> lines(1);
    const std::u32string characters = text::code_points_of(text);
    std::size_t position = 0;
    while (position < characters.size()) {
        while (position < characters.size() && text::is_unicode_white_space(characters[position])) ++position;
        std::size_t end = position;
        while (end < characters.size() && !text::is_unicode_white_space(characters[end])) ++end;
        // Only white space was left, so there is no further word.
        if (end == position) break;
        const std::u32string_view word(characters.data() + position, end - position);
        auto& line = lines.back();
        // The 1 is the joining space: at width 9, "aaaa" and "bbbb" need 4 + 1 + 4 = 9 and share a
        // line. An empty line takes a word of any length. The reference must not be used after
        // emplace_back, which may move the lines.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.emplace_back(word);
        } else {
            if (!line.empty()) line.push_back(U' ');
            line += word;
        }
        position = end;
    }
    std::vector<std::string> result;
    result.reserve(lines.size());
    for (const auto& line : lines) result.push_back(text::utf8_from_code_points(line));
    return result;
}

std::string cut_activity_line(std::string_view line) {
    const std::u32string characters = text::code_points_of(line);
    if (characters.size() <= 82) return std::string(line);
    return text::utf8_from_code_points(characters.substr(0, 81) + U"\u2026");
}

std::vector<std::string> split_progress_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t feed = text.find('\n', start);
        std::size_t end = feed == std::string_view::npos ? text.size() : feed;
        std::size_t content_end = end;
        // Only a carriage return directly before a line feed goes: "a\r\nb\r" gives "a" and "b\r".
        if (feed != std::string_view::npos && content_end > start && text[content_end - 1] == '\r') --content_end;
        lines.emplace_back(text.substr(start, content_end - start));
        if (feed == std::string_view::npos) break;
        start = feed + 1;
    }
    return lines;
}

int animated_dot_count(float t) {
    const double steps = std::floor(3.0 * static_cast<double>(t));
    // fmod keeps the sign of its first operand, so a negative t needs the added 3: at -0.1 the
    // floor is -1, which becomes 2 and gives three dots.
    const double remainder = std::fmod(steps, 3.0);
    return static_cast<int>(remainder < 0 ? remainder + 3.0 : remainder) + 1;
}

std::string with_animated_dots(std::string_view text, float t) {
    std::string result(text);
    result.append(static_cast<std::size_t>(animated_dot_count(t)), '.');
    return result;
}

}  // namespace zelk::gui
