#include "main/files/json_document.h"

#include "main/files/safe_files.h"

namespace zelk {

std::expected<nlohmann::json, std::string> read_json_file(const std::filesystem::path& file) {
    auto bytes = read_limited(file, json_file_limit);
    if (!bytes) return std::unexpected(std::move(bytes.error().message));
    return parse_json_document(*bytes);
}

}  // namespace zelk
