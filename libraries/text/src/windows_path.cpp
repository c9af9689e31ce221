#include "zelk/text/windows_path.h"

#include <string_view>

namespace zelk::text {
namespace {

using PathText = std::basic_string_view<std::filesystem::path::value_type>;

PathText text_of(const std::filesystem::path& path) { return path.native(); }

bool is_separator(std::filesystem::path::value_type c) { return c == '\\' || c == '/'; }

bool is_drive_letter(std::filesystem::path::value_type c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool separator_at(PathText text, std::size_t index) { return index < text.size() && is_separator(text[index]); }

bool has_drive(PathText text) { return text.size() >= 2 && text[1] == ':' && is_drive_letter(text[0]); }

// "C:", or "\\server" (two separators and a name up to the next one), or
// nothing.
std::size_t root_name_length(PathText text) {
    if (has_drive(text)) return 2;
    if (separator_at(text, 0) && separator_at(text, 1) && text.size() > 2 && !separator_at(text, 2)) {
        std::size_t end = 2;
        while (end < text.size() && !is_separator(text[end])) ++end;
        return end;
    }
    return 0;
}

// Where the root ends: the root name and the separators after it.
std::size_t root_length(PathText text) {
    std::size_t end = root_name_length(text);
    while (separator_at(text, end)) ++end;
    return end;
}

// Where the last name begins; text.size() when the path ends with a
// separator or is only its root.
std::size_t last_name_start(PathText text) {
    const std::size_t root = root_length(text);
    std::size_t start = text.size();
    while (start > root && !is_separator(text[start - 1])) --start;
    return start;
}

std::filesystem::path path_of(PathText text) { return std::filesystem::path(std::filesystem::path::string_type(text)); }

}  // namespace

bool is_absolute_windows_path(const std::filesystem::path& path) {
    const PathText text = text_of(path);
    if (separator_at(text, 0)) return separator_at(text, 1) && text.size() > 2 && !separator_at(text, 2);
    return has_drive(text) && separator_at(text, 2);
}

bool is_top_of_windows_tree(const std::filesystem::path& path) {
    const PathText text = text_of(path);
    if (separator_at(text, 0) && separator_at(text, 1)) {
        // \\server\share is the top of its tree, as \\?\C:\ is.
        int names = 0;
        bool inside_name = false;
        for (std::size_t i = 2; i < text.size(); ++i) {
            if (is_separator(text[i])) inside_name = false;
            else if (!inside_name) inside_name = true, ++names;
        }
        return names <= 2;
    }
    return root_length(text) == text.size();
}

std::optional<std::filesystem::path> windows_parent_folder(const std::filesystem::path& path) {
    if (is_top_of_windows_tree(path)) return std::nullopt;
    const PathText text = text_of(path);
    const std::size_t root = root_length(text);
    std::size_t end = last_name_start(text);
    // The root keeps its separator (C:\); a folder above loses its own.
    while (end > root && is_separator(text[end - 1])) --end;
    if (end == 0) return std::nullopt;
    return path_of(text.substr(0, end));
}

std::filesystem::path windows_file_name(const std::filesystem::path& path) {
    const PathText text = text_of(path);
    return path_of(text.substr(last_name_start(text)));
}

std::filesystem::path windows_extension(const std::filesystem::path& path) {
    const std::filesystem::path name = windows_file_name(path);
    const PathText text = text_of(name);
    const std::size_t dot = text.rfind('.');
    const bool dots_only = text.size() <= 2 && text.find_first_not_of('.') == PathText::npos;
    if (dot == PathText::npos || dot == 0 || dots_only) return {};
    return path_of(text.substr(dot));
}

std::filesystem::path windows_path_join(const std::filesystem::path& folder, const std::filesystem::path& name) {
    const PathText base = text_of(folder), added = text_of(name);
    if (base.empty() || is_absolute_windows_path(name)) return name;
    PathText rest = added;
    if (has_drive(added)) {
        // D:x is relative to the current folder of drive D, which is not
        // this folder's unless the drive is the same.
        const bool same_drive = has_drive(base) && (base[0] | 0x20) == (added[0] | 0x20);
        if (!same_drive) return name;
        rest.remove_prefix(2);
    }
    std::filesystem::path::string_type joined;
    if (separator_at(rest, 0)) {
        joined = base.substr(0, root_name_length(base));
    } else {
        joined = base;
        const bool bare_drive = base.size() == 2 && has_drive(base);
        if (!is_separator(base.back()) && !bare_drive) joined.push_back('\\');
    }
    joined.append(rest);
    return std::filesystem::path(std::move(joined));
}

}  // namespace zelk::text
