// Paths as UTF-8 texts and back, and whether a path is absolute as Windows
// sees it, alike on Windows (UTF-16 paths) and in the native build (byte
// paths). No OS needed.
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

// A drive with its root folder (C:\ or C:/) or a name under two leading
// separators (\\server\share, \\?\C:\). std::filesystem's is_absolute
// on this toolchain takes UNC paths for relative ones.
bool is_absolute_path(const std::filesystem::path& path);

}  // namespace zelk
