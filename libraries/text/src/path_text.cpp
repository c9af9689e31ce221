#include "zelk/text/path_text.h"

#include "zelk/text/utf.h"

namespace zelk::text {

#ifdef _WIN32
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows paths are UTF-16");

namespace {
std::u16string_view utf16_of(const std::filesystem::path& path) {
    return {reinterpret_cast<const char16_t*>(path.native().data()), path.native().size()};
}
}  // namespace

std::string utf8_of_path(const std::filesystem::path& path) { return utf8_from_wide(utf16_of(path)); }

std::optional<std::string> strict_utf8_of_path(const std::filesystem::path& path) {
    return strict_utf8_from_wide(utf16_of(path));
}

std::filesystem::path path_from_utf8(std::string_view utf8) {
    const std::u16string wide = wide_from_utf8(utf8);
    return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
}

std::filesystem::path path_from_utf16(std::u16string_view utf16) {
    return std::filesystem::path(std::wstring(utf16.begin(), utf16.end()));
}
#else
namespace {

// The three bytes that an unpaired surrogate becomes in path_from_utf16:
// ED, then A0-BF, then 80-BF.
bool is_surrogate_bytes(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    return bytes.size() - at >= 3 && byte(0) == 0xED && byte(1) >= 0xA0 && byte(1) <= 0xBF && byte(2) >= 0x80 &&
           byte(2) <= 0xBF;
}

}  // namespace

std::string utf8_of_path(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    std::string text;
    text.reserve(bytes.size());
    std::size_t run_start = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        if (!is_surrogate_bytes(bytes, at)) {
            ++at;
            continue;
        }
        // One replacement character for one unpaired surrogate, as on Windows.
        text += replace_invalid_utf8(std::string_view(bytes).substr(run_start, at - run_start));
        text += "\xEF\xBF\xBD";
        at += 3;
        run_start = at;
    }
    text += replace_invalid_utf8(std::string_view(bytes).substr(run_start));
    return text;
}

std::optional<std::string> strict_utf8_of_path(const std::filesystem::path& path) {
    if (!is_valid_utf8(path.native())) return std::nullopt;
    return path.native();
}

std::filesystem::path path_from_utf8(std::string_view utf8) { return std::filesystem::path(std::string(utf8)); }

std::filesystem::path path_from_utf16(std::u16string_view utf16) {
    return std::filesystem::path(generalized_utf8_from_wide(utf16));
}
#endif

}  // namespace zelk::text
