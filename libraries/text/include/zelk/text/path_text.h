// Paths as the UTF-8 texts used everywhere in Zelk, and paths made from
// texts, alike on Windows (UTF-16 paths) and in the native build (byte
// paths). No OS needed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::text {

// The path's text, for messages and for texts handed on: what is not valid
// Unicode shows as U+FFFD (one per unpaired surrogate).
std::string utf8_of_path(const std::filesystem::path& path);
// The path's text, or nothing when the path is not valid Unicode.
std::optional<std::string> strict_utf8_of_path(const std::filesystem::path& path);

std::filesystem::path path_from_utf8(std::string_view utf8);
// A path from UTF-16 units as Windows hands them over. Natively an unpaired
// surrogate is kept as its own three bytes, so a path that is not valid
// Unicode stays one there too.
std::filesystem::path path_from_utf16(std::u16string_view utf16);

}  // namespace zelk::text
