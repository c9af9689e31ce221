#include "runners/profile.h"

#include "main/files/safe_files.h"
#include "runners/profile_format.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/path_text.h"

#include <fmt/format.h>

#include <system_error>

namespace zelk {

std::expected<Profile, std::string> read_profile(const std::filesystem::path& file) {
    const auto failed = [&](std::string_view reason) {
        return std::unexpected(fmt::format("{}: {}", text::utf8_of_path(file), reason));
    };
    auto bytes = read_limited(file, json_file_limit);
    if (!bytes) return failed(bytes.error().message);
    auto profile = parse_profile(*bytes);
    if (!profile) return failed(profile.error());
    return std::move(*profile);
}

std::expected<void, std::string> write_profile(const Profile& profile, const std::filesystem::path& file) {
    // Serialised first, so that a path that cannot be stored leaves the disk
    // as it was.
    auto text = profile_text(profile);
    if (!text) return std::unexpected(std::move(text.error()));
    if (const std::filesystem::path folder = file.parent_path(); !folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) return std::unexpected(platform::error_code_text(error));
    }
    return write_atomically(file, *text);
}

}  // namespace zelk
