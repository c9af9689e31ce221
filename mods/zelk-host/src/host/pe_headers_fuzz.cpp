// The title's PE headers, from its file and from a mapped image's start.
// The first two input bytes say where the bytes are cut short, the rest
// are the headers.
//
// Properties: the file's two values are read exactly when the file holds
// them, from their offsets; an image start is the title's only when it
// holds "MZ", e_lfanew at most 0x300 and "PE\0\0" there; the executable
// sections of headers cut short are a first part of those of the whole
// headers: nothing is read past the bytes given, nothing is made up.
#include "host/pe_headers.h"
#include "zelk/fuzz/fuzz_input.h"

#include <cstring>
#include <optional>

namespace {

std::optional<std::uint32_t> u32_at(std::span<const std::byte> bytes, std::uint64_t offset) {
    if (offset + 4 > bytes.size()) return std::nullopt;
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

bool same_section(const zelk::host::ImageSection& a, const zelk::host::ImageSection& b) {
    return a.virtual_address == b.virtual_address && a.virtual_size == b.virtual_size;
}

}  // namespace

ZELK_FUZZ_TARGET(input) {
    zelk::fuzz::InputReader reader(input.bytes);
    const auto cut = reader.take<std::uint16_t>();
    const std::span<const std::byte> bytes = std::as_bytes(reader.rest());
    namespace host = zelk::host;

    const auto values = host::read_title_header_values(bytes);
    const auto header_offset = u32_at(bytes, 0x3C);
    const auto stamp = header_offset ? u32_at(bytes, std::uint64_t{*header_offset} + 8) : std::nullopt;
    const auto size = header_offset ? u32_at(bytes, std::uint64_t{*header_offset} + 0x50) : std::nullopt;
    ZELK_FUZZ_EXPECT(values.has_value() == (bytes.size() >= 64 && stamp && size));
    if (values) {
        ZELK_FUZZ_EXPECT(values->time_date_stamp == *stamp && values->size_of_image == *size);
    } else {
        ZELK_FUZZ_EXPECT(values.error() == "not a PE file");
    }

    if (values && host::is_title_image_start(bytes, *values)) {
        // The image's first 0x400 bytes are read, the PE header within them.
        ZELK_FUZZ_EXPECT(bytes.size() >= 0x400);
        ZELK_FUZZ_EXPECT(bytes[0] == std::byte{'M'} && bytes[1] == std::byte{'Z'});
        ZELK_FUZZ_EXPECT(*header_offset <= 0x300);
        ZELK_FUZZ_EXPECT(u32_at(bytes, *header_offset) == 0x00004550u);
    }

    const auto whole = host::executable_sections(bytes);
    const auto part = host::executable_sections(bytes.first(std::min<std::size_t>(cut, bytes.size())));
    ZELK_FUZZ_EXPECT(part.size() <= whole.size());
    for (std::size_t index = 0; index < part.size(); ++index) ZELK_FUZZ_EXPECT(same_section(part[index], whole[index]));
}
