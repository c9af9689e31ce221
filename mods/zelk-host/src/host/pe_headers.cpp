#include "host/pe_headers.h"

#include <cstring>

namespace zelk::host {
namespace {

constexpr std::uint32_t section_executes = 0x20000000;  // IMAGE_SCN_MEM_EXECUTE
constexpr std::size_t section_header_size = 40;

template <typename Value>
bool read_at(std::span<const std::byte> bytes, std::uint64_t offset, Value& value) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(Value)) return false;
    std::memcpy(&value, bytes.data() + offset, sizeof(Value));
    return true;
}

}  // namespace

std::expected<TitleHeaderValues, std::string> read_title_header_values(std::span<const std::byte> file) {
    std::uint32_t header_offset = 0;
    TitleHeaderValues values;
    if (file.size() < 64 || !read_at(file, 0x3C, header_offset) ||
        !read_at(file, std::uint64_t{header_offset} + 8, values.time_date_stamp) ||
        !read_at(file, std::uint64_t{header_offset} + 0x50, values.size_of_image)) {
        return std::unexpected(std::string("not a PE file"));
    }
    return values;
}

bool is_title_image_start(std::span<const std::byte> first_bytes, const TitleHeaderValues& expected) {
    if (first_bytes.size() < image_header_bytes) return false;
    if (first_bytes[0] != std::byte{'M'} || first_bytes[1] != std::byte{'Z'}) return false;
    std::uint32_t header_offset = 0, signature = 0;
    TitleHeaderValues found;
    if (!read_at(first_bytes, 0x3C, header_offset) || header_offset > largest_image_header_offset) return false;
    if (!read_at(first_bytes, header_offset, signature) || signature != 0x00004550) return false;  // "PE\0\0"
    if (!read_at(first_bytes, header_offset + 8, found.time_date_stamp) ||
        !read_at(first_bytes, header_offset + 0x50, found.size_of_image)) {
        return false;
    }
    return found == expected;
}

std::vector<ImageSection> executable_sections(std::span<const std::byte> headers) {
    std::vector<ImageSection> sections;
    std::uint32_t header_offset = 0;
    std::uint16_t count = 0, optional_header_size = 0;
    if (!read_at(headers, 0x3C, header_offset) || !read_at(headers, std::uint64_t{header_offset} + 6, count) ||
        !read_at(headers, std::uint64_t{header_offset} + 20, optional_header_size)) {
        return sections;
    }
    const std::uint64_t table = std::uint64_t{header_offset} + 24 + optional_header_size;
    for (std::uint16_t index = 0; index < count; ++index) {
        const std::uint64_t at = table + index * section_header_size;
        std::uint32_t virtual_size = 0, virtual_address = 0, raw_size = 0, characteristics = 0;
        if (!read_at(headers, at + 8, virtual_size) || !read_at(headers, at + 12, virtual_address) ||
            !read_at(headers, at + 16, raw_size) || !read_at(headers, at + 36, characteristics)) {
            break;
        }
        if ((characteristics & section_executes) == 0) continue;
        // Some linkers leave VirtualSize 0 and give only the raw size.
        sections.push_back({virtual_address, virtual_size != 0 ? virtual_size : raw_size});
    }
    return sections;
}

}  // namespace zelk::host
