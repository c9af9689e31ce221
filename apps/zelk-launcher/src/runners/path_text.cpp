#include "runners/path_text.h"

#include "zelk/text/utf.h"

namespace zelk {

#ifdef _WIN32
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows paths are UTF-16");

namespace {
std::u16string_view utf16_of(const std::filesystem::path& path) {
    return {reinterpret_cast<const char16_t*>(path.native().data()), path.native().size()};
}
}  // namespace

std::filesystem::path path_from_utf8(std::string_view utf8) {
    const std::u16string wide = text::wide_from_utf8(utf8);
    return std::filesystem::path(std::wstring(reinterpret_cast<const wchar_t*>(wide.data()), wide.size()));
}

std::string utf8_of_path(const std::filesystem::path& path) { return text::utf8_from_wide(utf16_of(path)); }

std::optional<std::string> strict_utf8_of_path(const std::filesystem::path& path) {
    return text::strict_utf8_from_wide(utf16_of(path));
}
#else
std::filesystem::path path_from_utf8(std::string_view utf8) { return std::filesystem::path(std::string(utf8)); }

std::string utf8_of_path(const std::filesystem::path& path) { return text::replace_invalid_utf8(path.native()); }

std::optional<std::string> strict_utf8_of_path(const std::filesystem::path& path) {
    if (!text::is_valid_utf8(path.native())) return std::nullopt;
    return path.native();
}
#endif

}  // namespace zelk
