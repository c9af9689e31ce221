// What the host reads from a PE image's headers, in the title's file and in
// memory. Pure byte rules, no OS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace zelk::host {

struct TitleHeaderValues {
    std::uint32_t time_date_stamp = 0;
    std::uint32_t size_of_image = 0;
    friend bool operator==(const TitleHeaderValues&, const TitleHeaderValues&) = default;
};

// TimeDateStamp (e_lfanew + 8) and SizeOfImage (e_lfanew + 0x50) of the
// title's file; "not a PE file" when the file cannot hold them.
std::expected<TitleHeaderValues, std::string> read_title_header_values(std::span<const std::byte> file);

// How many bytes from a region's start must be readable before its headers
// are looked at, and the farthest e_lfanew that counts within them.
inline constexpr std::size_t image_header_bytes = 0x400;
inline constexpr std::uint32_t largest_image_header_offset = 0x300;

// Whether a mapped image's first bytes (at least image_header_bytes) are
// the title's: "MZ", "PE\0\0" at e_lfanew (at most 0x300), and the same
// TimeDateStamp and SizeOfImage as the file.
bool is_title_image_start(std::span<const std::byte> first_bytes, const TitleHeaderValues& expected);

struct ImageSection {
    std::uint32_t virtual_address = 0;
    std::uint32_t virtual_size = 0;
};

// The sections with IMAGE_SCN_MEM_EXECUTE among those whose headers lie in
// the given bytes (a mapped image's start).
std::vector<ImageSection> executable_sections(std::span<const std::byte> headers);

}  // namespace zelk::host
