// The path rules that settings, JSON files and environment variables go
// through: a value counts only when it is an absolute path, and folders are
// told apart by Windows' path grammar. No OS needed.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string_view>

namespace zelk {

// Absolute as Windows sees it, and free of NUL characters, which no
// Windows file name holds and which would cut the path short in every call.
bool counts_as_absolute(const std::filesystem::path& path);
// The value when it counts as absolute; a relative one is as good as absent.
std::optional<std::filesystem::path> absolute_or_none(const std::optional<std::filesystem::path>& path);
// A JSON value naming an absolute path: a non-empty string that counts as
// absolute. Anything else is absent.
std::optional<std::filesystem::path> absolute_path_in(const nlohmann::json& value);
// The member `key` of a JSON object, when it names an absolute path.
std::optional<std::filesystem::path> absolute_path_member(const nlohmann::json& object, std::string_view key);

// The folder that holds `path`; nothing for a drive root (C:\) or a share
// (\\server\share).
std::optional<std::filesystem::path> parent_folder(const std::filesystem::path& path);

// File-name tests, ASCII letter case ignored.
bool has_exe_extension(const std::filesystem::path& path);
bool file_name_equals(const std::filesystem::path& path, std::string_view name);

}  // namespace zelk
