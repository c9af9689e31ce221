// Which title the host is in, and whether it is the supported build: its
// file, the BLAKE3 of that file, the build record, the PE header values.
#pragma once

#include "host/pe_headers.h"
#include "host/title_build_record.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zelk::host {

inline constexpr std::wstring_view title_file_name = L"game_scarlett_master.exe";

// LARP_GAME_EXE when it is set (used unchanged), else the first argument of
// the command line, program name included, whose file name is the title's
// (ASCII case ignored).
std::expected<std::filesystem::path, std::string> title_file_path(const std::optional<std::wstring>& game_exe_variable,
                                                                  std::span<const std::wstring> command_line);

struct VerifiedTitle {
    std::filesystem::path path;
    std::string blake3;
    const TitleBuildRecord* record = nullptr;
    TitleHeaderValues headers;
};

// The whole title file, or the system's error text.
std::expected<std::vector<std::byte>, std::string> read_title_file(const std::filesystem::path& path);

// Reads the whole file once, finds its build record by digest, then reads
// its TimeDateStamp and SizeOfImage.
std::expected<VerifiedTitle, std::string> verify_title(const std::filesystem::path& path,
                                                       std::span<const TitleBuildRecord> records = known_title_builds());

}  // namespace zelk::host
