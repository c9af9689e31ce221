#include "host/title_check.h"

#include "zelk/title_digest/title_digest.h"
#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/utf.h"

#include <windows.h>

#include <fmt/format.h>

namespace zelk::host {

std::expected<std::vector<std::byte>, std::string> read_title_file(const std::filesystem::path& path) {
    platform::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::unexpected(platform::last_error_text());
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) return std::unexpected(platform::last_error_text());
    if (static_cast<unsigned long long>(size.QuadPart) > std::vector<std::byte>().max_size())
        return std::unexpected(platform::windows_error_text(ERROR_FILE_TOO_LARGE));
    std::vector<std::byte> bytes(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 24));
        DWORD got = 0;
        if (!::ReadFile(file.get(), bytes.data() + done, wanted, &got, nullptr)) {
            return std::unexpected(platform::last_error_text());
        }
        if (got == 0) break;  // the file shrank while it was read
        done += got;
    }
    bytes.resize(done);
    return bytes;
}

std::expected<std::filesystem::path, std::string> title_file_path(const std::optional<std::wstring>& game_exe_variable,
                                                                  std::span<const std::wstring> command_line) {
    if (game_exe_variable) return std::filesystem::path(*game_exe_variable);
    const std::string wanted = platform::utf8_from_wide(title_file_name);
    for (const auto& argument : command_line) {
        const std::filesystem::path path(argument);
        if (text::equals_ignoring_ascii_case(platform::utf8_from_wide(path.filename().native()), wanted)) return path;
    }
    return std::unexpected(std::string("the title's file is named neither by LARP_GAME_EXE nor the command line"));
}

std::expected<VerifiedTitle, std::string> verify_title(const std::filesystem::path& path,
                                                       std::span<const TitleBuildRecord> records) {
    auto bytes = read_title_file(path);
    if (!bytes) return std::unexpected(fmt::format("the title's file is not read: {}", bytes.error()));
    VerifiedTitle title{path, title_digest::blake3_hex(*bytes), nullptr, {}};
    title.record = find_title_build(title.blake3, records);
    if (!title.record) {
        return std::unexpected(
            fmt::format("unsupported title build (BLAKE3 {}); no title hooks were installed", title.blake3));
    }
    auto headers = read_title_header_values(*bytes);
    if (!headers) return std::unexpected(headers.error());
    title.headers = *headers;
    return title;
}

}  // namespace zelk::host
