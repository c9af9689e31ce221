#include "zelk/text/windows_path.h"

namespace zelk::text {

bool is_absolute_windows_path(const std::filesystem::path& path) {
    const auto& text = path.native();
    const auto separator = [&](std::size_t index) {
        return index < text.size() && (text[index] == '\\' || text[index] == '/');
    };
    if (separator(0)) return separator(1) && text.size() > 2 && !separator(2);
    const bool drive_letter = text.size() >= 2 && text[1] == ':' &&
                              ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
    return drive_letter && separator(2);
}

}  // namespace zelk::text
