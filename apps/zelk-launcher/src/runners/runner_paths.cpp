#include "runners/runner_paths.h"

#include "runners/path_text.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/windows_path.h"
#include "zelk/text/utf.h"

namespace zelk {

bool counts_as_absolute(const std::filesystem::path& path) {
    return text::is_absolute_windows_path(path) && path.native().find(L'\0') == std::wstring::npos;
}

std::optional<std::filesystem::path> absolute_or_none(const std::optional<std::filesystem::path>& path) {
    if (path && counts_as_absolute(*path)) return path;
    return std::nullopt;
}

std::optional<std::filesystem::path> absolute_path_in(const nlohmann::json& value) {
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    std::filesystem::path path = path_from_utf8(text);
    if (!counts_as_absolute(path)) return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> absolute_environment_path(const wchar_t* name) {
    const auto value = platform::environment_variable(name);
    if (!value) return std::nullopt;
    return absolute_or_none(std::filesystem::path(*value));
}

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// A path that nothing lies above: C:\, C:, \\server\share, or nothing.
// (std::filesystem here reads \\server as an ordinary folder name.)
bool is_top_of_tree(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    if (text.size() >= 2 && is_separator(text[0]) && is_separator(text[1])) {
        int names = 0;
        bool inside_name = false;
        for (std::size_t i = 2; i < text.size(); ++i) {
            if (is_separator(text[i])) inside_name = false;
            else if (!inside_name) inside_name = true, ++names;
        }
        return names <= 2;
    }
    return !path.has_relative_path();
}

}  // namespace

std::optional<std::filesystem::path> parent_folder(const std::filesystem::path& path) {
    if (is_top_of_tree(path)) return std::nullopt;
    std::filesystem::path parent = path.parent_path();
    if (parent.empty()) return std::nullopt;
    return parent;
}

bool has_exe_extension(const std::filesystem::path& path) {
    const auto extension = platform::strict_utf8_from_wide(path.extension().native());
    return extension && text::equals_ignoring_ascii_case(*extension, ".exe");
}

bool file_name_equals(const std::filesystem::path& path, std::string_view name) {
    if (!path.has_filename()) return false;
    const auto file_name = platform::strict_utf8_from_wide(path.filename().native());
    return file_name && text::equals_ignoring_ascii_case(*file_name, name);
}

}  // namespace zelk
