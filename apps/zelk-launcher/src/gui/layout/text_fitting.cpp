#include "gui/layout/text_fitting.h"

#include "gui/layout/text_rules.h"
#include "zelk/text/utf.h"

#include <fmt/format.h>

namespace zelk::gui {
namespace {

constexpr std::u32string_view ellipsis = U"\u2026";
constexpr std::size_t shortest_path = 12;
constexpr std::size_t longest_path = 58;

bool is_space(char32_t character) { return text::is_unicode_white_space(character); }

// What may stand before the "…" without looking like a cut of its own.
bool drops_before_ellipsis(char32_t character) {
    return is_space(character) || character == U',' || character == U';' || character == U':' ||
           character == U'(' || character == U'-' || character == U'\u00b7';
}

std::string with_ellipsis(std::u32string_view start) {
    std::u32string shown(start);
    shown += ellipsis;
    return text::utf8_from_code_points(shown);
}

std::string second_line(std::string_view path, std::size_t path_limit, std::string_view found_by) {
    return fmt::format("{}   \u00b7   {}", shorten_left(path, path_limit), found_by);
}

}  // namespace

FittedText fit_text_end(std::string_view text, float width, const MeasureText& measure) {
    if (measure(text) <= width) return {std::string(text), false};
    const std::u32string characters = text::code_points_of(text);
    // The longest start that fits with the "…": its width grows with its length.
    std::size_t fits = 0, beyond = characters.size();
    while (beyond - fits > 1) {
        const std::size_t middle = fits + (beyond - fits) / 2;
        if (measure(with_ellipsis(std::u32string_view(characters).substr(0, middle))) <= width) fits = middle;
        else beyond = middle;
    }
    std::size_t end = fits;
    // Inside a word: back to the end of the word before it, unless that
    // loses more than half of what fits (a long path is one word).
    if (end > 0 && end < characters.size() && !is_space(characters[end]) && !is_space(characters[end - 1])) {
        std::size_t word_start = end;
        while (word_start > 0 && !is_space(characters[word_start - 1])) --word_start;
        if (word_start > 0 && word_start * 2 >= end) end = word_start;
    }
    while (end > 0 && drops_before_ellipsis(characters[end - 1])) --end;
    return {with_ellipsis(std::u32string_view(characters).substr(0, end)), true};
}

FittedText fit_runner_second_line(std::string_view path, std::string_view found_by, float width,
                                  const MeasureText& measure) {
    const std::size_t path_length = text::code_points_of(path).size();
    const std::string usual = second_line(path, longest_path, found_by);
    if (measure(usual) <= width) return {usual, path_length > longest_path};
    // The longest path that lets the line fit: the line narrows as the path
    // does. The usual line, with the path at its longest, is too wide.
    std::size_t beyond = std::min(path_length, longest_path);
    std::size_t fits = std::min(shortest_path, beyond);
    const std::string shortest = second_line(path, fits, found_by);
    if (measure(shortest) > width) return {fit_text_end(shortest, width, measure).text, true};
    while (beyond - fits > 1) {
        const std::size_t middle = fits + (beyond - fits) / 2;
        if (measure(second_line(path, middle, found_by)) <= width) fits = middle;
        else beyond = middle;
    }
    return {second_line(path, fits, found_by), true};
}

namespace {

// The message's own lines: what it says after a line feed goes below.
std::vector<std::string> wrapped_paragraphs(std::string_view message) {
    std::vector<std::string> lines;
    for (const std::string& paragraph : split_progress_lines(message)) {
        for (std::string& line : wrap_words(paragraph))
            if (!line.empty()) lines.push_back(std::move(line));
    }
    if (lines.empty()) lines.emplace_back();  // as wrap_words gives for an empty text
    return lines;
}

}  // namespace

std::vector<FittedText> wrap_message(std::string_view message, float width, const MeasureText& measure) {
    std::vector<FittedText> lines;
    for (const std::string& line : wrapped_paragraphs(message)) {
        if (measure(line) <= width) {
            lines.push_back({line, false});
            continue;
        }
        // wrap_words joins the words of a line with one space.
        std::string current;
        for (std::size_t start = 0; start <= line.size();) {
            const std::size_t end = std::min(line.find(' ', start), line.size());
            const std::string_view word = std::string_view(line).substr(start, end - start);
            std::string longer = current.empty() ? std::string(word) : fmt::format("{} {}", current, word);
            if (!current.empty() && measure(longer) > width) {
                lines.push_back(fit_text_end(current, width, measure));
                longer = std::string(word);
            }
            current = std::move(longer);
            start = end + 1;
        }
        lines.push_back(fit_text_end(current, width, measure));
    }
    return lines;
}

}  // namespace zelk::gui
