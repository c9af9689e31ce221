#include "runners/runner_paths.h"

#include "zelk/text/path_text.h"
#include "zelk/text/utf.h"
#include "zelk/text/windows_path.h"

namespace zelk {

bool counts_as_absolute(const std::filesystem::path& path) {
    return text::is_absolute_windows_path(path) &&
           path.native().find(std::filesystem::path::value_type{0}) == std::filesystem::path::string_type::npos;
}

std::optional<std::filesystem::path> absolute_or_none(const std::optional<std::filesystem::path>& path) {
    if (path && counts_as_absolute(*path)) return path;
    return std::nullopt;
}

std::optional<std::filesystem::path> absolute_path_in(const nlohmann::json& value) {
    if (!value.is_string()) return std::nullopt;
    const std::string& utf8 = value.get_ref<const std::string&>();
    if (utf8.empty()) return std::nullopt;
    std::filesystem::path path = text::path_from_utf8(utf8);
    if (!counts_as_absolute(path)) return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> absolute_path_member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return std::nullopt;
    const auto member = object.find(key);
    if (member == object.end()) return std::nullopt;
    return absolute_path_in(*member);
}

std::optional<std::filesystem::path> parent_folder(const std::filesystem::path& path) {
    return text::windows_parent_folder(path);
}

bool has_exe_extension(const std::filesystem::path& path) {
    const auto extension = text::strict_utf8_of_path(text::windows_extension(path));
    return extension && text::equals_ignoring_ascii_case(*extension, ".exe");
}

bool file_name_equals(const std::filesystem::path& path, std::string_view name) {
    const std::filesystem::path file_name = text::windows_file_name(path);
    if (file_name.empty()) return false;
    const auto utf8 = text::strict_utf8_of_path(file_name);
    return utf8 && text::equals_ignoring_ascii_case(*utf8, name);
}

}  // namespace zelk
