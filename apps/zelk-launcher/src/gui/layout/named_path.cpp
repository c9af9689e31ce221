/*
 * Finds the first absolute path in a text and offers ever shorter guesses at where it ends.
 * path_start fixes the beginning; path_readings cuts at the next colon or line feed, then peels
 * endings off one at a time and gathers each distinct result. It works on the text alone and never
 * looks at the disk.
 */
#include "gui/layout/named_path.h"

#include <algorithm>

namespace zelk::gui {
namespace {

bool is_ascii_letter(char character) {
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z');
}

bool may_stand_before_a_path(char character) {
    return character == ' ' || character == '\t' || character == '"' || character == '(' || character == '\n';
}

// Where the first path starts, or npos.
std::size_t path_start(std::string_view text) {
    // Written as at + 2 because size() - 2 is unsigned and would wrap to a huge bound for a text
    // under two characters.
    for (std::size_t at = 0; at + 2 < text.size(); ++at) {
        if (at > 0 && !may_stand_before_a_path(text[at - 1])) continue;
        const bool drive = is_ascii_letter(text[at]) && text[at + 1] == ':' && text[at + 2] == '\\';
        const bool share = text[at] == '\\' && text[at + 1] == '\\' && text[at + 2] != '\\';
        if (drive || share) return at;
    }
    return std::string_view::npos;
}

std::string_view trimmed_end(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::vector<std::string> path_readings(std::string_view text) {
    const std::size_t start = path_start(text);
    if (start == std::string_view::npos) return {};
    std::string_view rest = text.substr(start);
    // Length of the root: 2 for a share, 3 for a drive. The colon search starts after it, or the
    // drive's own colon would end the path at "C".
    const std::size_t past_drive = rest.front() == '\\' ? 2 : 3;
    // A failed find gives npos, the largest size_t, so min then falls back to the other bounds.
    rest = rest.substr(0, std::min({rest.find(':', past_drive), rest.find('\n'), rest.size()}));
    rest = trimmed_end(rest);

    std::vector<std::string> readings;
    const auto add = [&](std::string_view reading) {
        if (reading.size() > past_drive && std::ranges::find(readings, reading) == readings.end())
            readings.emplace_back(reading);
    };
    add(rest);
    // Each pass shortens rest or ends the loop. "C:\a.exe (x)." gives itself, then "C:\a.exe (x)",
    // then "C:\a.exe".
    for (bool shorter = true; shorter;) {
        shorter = false;
        if (rest.ends_with('.')) {
            rest = trimmed_end(rest.substr(0, rest.size() - 1));
            shorter = true;
        } else if (const std::size_t group = rest.rfind(" ("); rest.ends_with(')') && group != std::string_view::npos &&
                                                                 group >= past_drive) {
            rest = trimmed_end(rest.substr(0, group));
            shorter = true;
        }
        if (shorter) add(rest);
    }
    return readings;
}

}  // namespace zelk::gui
