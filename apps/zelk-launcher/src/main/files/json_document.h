// Reading the launcher's JSON files: size-limited, a leading UTF-8 BOM
// skipped, white space after the value allowed, errors naming line and
// column.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zelk {

// Parses one JSON value from a file's text, a leading BOM dropped; an
// object or array nested deeper than json_nesting_limit reads as null.
// Errors read "{problem} at line {} column {}".
std::expected<nlohmann::json, std::string> parse_json_document(std::string_view text);
// read_limited with the 1 MiB limit, then parse_json_document; a read
// failure is the reader's text ("file exceeds size limit", the system's).
std::expected<nlohmann::json, std::string> read_json_file(const std::filesystem::path& file);

}  // namespace zelk
