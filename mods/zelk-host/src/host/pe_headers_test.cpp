#include "host/pe_headers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zelk::host {
namespace {

// A minimal image start: MZ, e_lfanew, PE signature, stamp, size, and a
// section table after an optional header of optional_size bytes.
struct ImageBytes {
    std::vector<std::byte> bytes = std::vector<std::byte>(0x1000);
    std::uint32_t header_offset = 0x80;

    template <typename Value>
    void put(std::size_t at, Value value) {
        std::memcpy(&bytes[at], &value, sizeof value);
    }
    ImageBytes(std::uint32_t stamp, std::uint32_t size, std::uint32_t header = 0x80) : header_offset(header) {
        bytes[0] = std::byte{'M'};
        bytes[1] = std::byte{'Z'};
        put<std::uint32_t>(0x3C, header);
        put<std::uint32_t>(header, 0x00004550);
        put<std::uint32_t>(header + 8, stamp);
        put<std::uint32_t>(header + 0x50, size);
        put<std::uint16_t>(header + 20, 0xF0);
    }
    void add_section(std::uint16_t index, std::uint32_t address, std::uint32_t virtual_size, std::uint32_t raw_size,
                     std::uint32_t characteristics) {
        put<std::uint16_t>(header_offset + 6, static_cast<std::uint16_t>(index + 1));
        const std::size_t at = header_offset + 24 + 0xF0 + index * 40u;
        put(at + 8, virtual_size);
        put(at + 12, address);
        put(at + 16, raw_size);
        put(at + 36, characteristics);
    }
};

TEST(TitleHeaderValues, ReadsStampAndSizeAtTheirOffsets) {
    ImageBytes image(0x5F00AA11, 0x01BC000);
    const auto values = read_title_header_values(image.bytes);
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(values->time_date_stamp, 0x5F00AA11u);
    EXPECT_EQ(values->size_of_image, 0x01BC000u);
}

struct ShortFileCase {
    std::size_t length;
    std::uint32_t header_offset;
};

class NotAPeFile : public ::testing::TestWithParam<ShortFileCase> {};

TEST_P(NotAPeFile, IsRefusedWithTheOneSentence) {
    std::vector<std::byte> file(GetParam().length);
    if (file.size() >= 0x40) std::memcpy(&file[0x3C], &GetParam().header_offset, 4);
    const auto values = read_title_header_values(file);
    ASSERT_FALSE(values.has_value());
    EXPECT_EQ(values.error(), "not a PE file");
}

INSTANTIATE_TEST_SUITE_P(Files, NotAPeFile,
                         ::testing::Values(ShortFileCase{0, 0}, ShortFileCase{63, 0},
                                           // e_lfanew + 0x50 + 4 is one byte past the end
                                           ShortFileCase{0x40 + 0x53, 0x40},
                                           // e_lfanew far out (no overflow into a small offset)
                                           ShortFileCase{0x200, 0xFFFFFFF0}));

TEST(TitleHeaderValues, AcceptsTheShortestFileThatHoldsBothFields) {
    std::vector<std::byte> file(0x40 + 0x54);
    const std::uint32_t header = 0x40;
    std::memcpy(&file[0x3C], &header, 4);
    EXPECT_TRUE(read_title_header_values(file).has_value());
}

TEST(TitleImageStart, NeedsMzPeAndTheFilesValues) {
    const TitleHeaderValues expected{7, 0x2000};
    EXPECT_TRUE(is_title_image_start(ImageBytes(7, 0x2000).bytes, expected));
    EXPECT_FALSE(is_title_image_start(ImageBytes(8, 0x2000).bytes, expected));
    EXPECT_FALSE(is_title_image_start(ImageBytes(7, 0x3000).bytes, expected));
    EXPECT_TRUE(is_title_image_start(ImageBytes(7, 0x2000, 0x300).bytes, expected));
    EXPECT_FALSE(is_title_image_start(ImageBytes(7, 0x2000, 0x304).bytes, expected));

    ImageBytes no_mz(7, 0x2000);
    no_mz.bytes[1] = std::byte{'X'};
    EXPECT_FALSE(is_title_image_start(no_mz.bytes, expected));
    ImageBytes no_signature(7, 0x2000);
    no_signature.put<std::uint32_t>(0x80, 0x00014550);
    EXPECT_FALSE(is_title_image_start(no_signature.bytes, expected));
    // Fewer than 0x400 readable bytes: not looked at.
    const auto whole = ImageBytes(7, 0x2000).bytes;
    EXPECT_FALSE(is_title_image_start(std::span(whole).first(0x3FF), expected));
}

TEST(ExecutableSections, ListsOnlyExecutableOnesAndFallsBackToTheRawSize) {
    ImageBytes image(1, 0x10000);
    image.add_section(0, 0x1000, 0x2345, 0x2400, 0x60000020);  // .text
    image.add_section(1, 0x4000, 0x800, 0x800, 0x40000040);    // .rdata
    image.add_section(2, 0x5000, 0, 0x600, 0x20000020);         // no virtual size
    const auto sections = executable_sections(image.bytes);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].virtual_address, 0x1000u);
    EXPECT_EQ(sections[0].virtual_size, 0x2345u);
    EXPECT_EQ(sections[1].virtual_address, 0x5000u);
    EXPECT_EQ(sections[1].virtual_size, 0x600u);
}

TEST(ExecutableSections, StopsAtTheEndOfTheGivenBytes) {
    ImageBytes image(1, 0x10000);
    image.add_section(0, 0x1000, 0x100, 0x100, 0x20000000);
    image.put<std::uint16_t>(image.header_offset + 6, 60000);  // a count far past the headers
    EXPECT_EQ(executable_sections(image.bytes).size(), 1u);
}

}  // namespace
}  // namespace zelk::host
