// Paths as UTF-8 texts and back, alike on Windows (UTF-16 paths) and in the
// native build (byte paths). No OS needed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zelk {

std::filesystem::path path_from_utf8(std::string_view utf8);
// The path's text; what is not valid Unicode is shown as U+FFFD.
std::string utf8_of_path(const std::filesystem::path& path);
// Nothing when the path is not valid Unicode.
std::optional<std::string> strict_utf8_of_path(const std::filesystem::path& path);

}  // namespace zelk
