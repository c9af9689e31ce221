// The native stubs as the host finds them in a title file: a small PE file
// is built here with a code section, an exception directory and the
// functions each case puts in it.
#include "runtime/world/native_stubs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

namespace zelk::host::world {
namespace {

using ::testing::ElementsAre;

constexpr std::uint32_t header_offset = 0x80;
constexpr std::uint32_t optional_header = header_offset + 24;
constexpr std::uint32_t optional_size = 0xF0;
constexpr std::uint32_t code_rva = 0x1000, code_raw = 0x400, code_size = 0x1000;
constexpr std::uint32_t pdata_rva = 0x2000, pdata_raw = 0x1400, pdata_size = 0x200;
constexpr std::uint32_t image_size = 0x3000;

// A 64-bit PE file with .text at 0x1000 and .pdata at 0x2000; functions
// are written into .text and listed in the exception directory.
struct TitleFileBytes {
    std::vector<std::byte> bytes = std::vector<std::byte>(pdata_raw + pdata_size);
    std::vector<std::uint32_t> functions;
    std::uint32_t next_code = code_rva;

    template <typename Value>
    void put(std::size_t at, Value value) {
        std::memcpy(&bytes.at(at), &value, sizeof value);
    }
    TitleFileBytes() {
        bytes[0] = std::byte{'M'};
        bytes[1] = std::byte{'Z'};
        put<std::uint32_t>(0x3C, header_offset);
        put<std::uint32_t>(header_offset, 0x00004550);
        put<std::uint16_t>(header_offset + 4, 0x8664);
        put<std::uint16_t>(header_offset + 6, 2);
        put<std::uint16_t>(header_offset + 20, optional_size);
        put<std::uint16_t>(optional_header, 0x20B);
        put<std::uint32_t>(optional_header + 56, image_size);
        put<std::uint32_t>(optional_header + 108, 16);
        const std::uint32_t sections = optional_header + optional_size;
        put<std::uint32_t>(sections + 8, code_size);
        put<std::uint32_t>(sections + 12, code_rva);
        put<std::uint32_t>(sections + 16, code_size);
        put<std::uint32_t>(sections + 20, code_raw);
        put<std::uint32_t>(sections + 40 + 8, pdata_size);
        put<std::uint32_t>(sections + 40 + 12, pdata_rva);
        put<std::uint32_t>(sections + 40 + 16, pdata_size);
        put<std::uint32_t>(sections + 40 + 20, pdata_raw);
    }

    // Places code at the next free RVA and returns that RVA.
    std::uint32_t code(std::initializer_list<std::uint8_t> code_bytes) {
        const std::uint32_t rva = next_code;
        std::size_t at = code_raw + (rva - code_rva);
        for (const auto byte : code_bytes) bytes.at(at++) = std::byte{byte};
        next_code += static_cast<std::uint32_t>(code_bytes.size()) + 16;
        return rva;
    }
    // Code that the exception directory lists as a function.
    std::uint32_t function(std::initializer_list<std::uint8_t> code_bytes) {
        const std::uint32_t rva = code(code_bytes);
        functions.push_back(rva);
        return rva;
    }

    std::vector<std::byte> file() {
        for (std::size_t index = 0; index < functions.size(); ++index) {
            put<std::uint32_t>(pdata_raw + index * 12, functions[index]);
            put<std::uint32_t>(pdata_raw + index * 12 + 4, functions[index] + 1);
        }
        put<std::uint32_t>(optional_header + 112 + 3 * 8, pdata_rva);
        put<std::uint32_t>(optional_header + 116 + 3 * 8, static_cast<std::uint32_t>(functions.size() * 12));
        return bytes;
    }
};

std::initializer_list<std::uint8_t> no_code = {};

// The stand-in title's shape: js +1; nop; mov rax, imm64; lea rdx, [rip+d].
// The lea sits at rva + 13 and ends at rva + 20.
std::uint32_t short_stub(TitleFileBytes& file, std::uint64_t hash, std::int32_t handler_from_lea_end) {
    std::uint8_t h[8], d[4];
    std::memcpy(h, &hash, 8);
    std::memcpy(d, &handler_from_lea_end, 4);
    return file.function({0x78, 0x01, 0x90, 0x48, 0xB8, h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], 0x48, 0x8D, 0x15,
                          d[0], d[1], d[2], d[3], 0xC3});
}

struct StubCase {
    const char* what;
    // Builds the functions; returns the stubs the walk must find.
    std::function<std::vector<NativeStub>(TitleFileBytes&)> build;
};

class NativeStubWalk : public ::testing::TestWithParam<StubCase> {};

TEST_P(NativeStubWalk, FindsEachStubsHashAndHandler) {
    TitleFileBytes file;
    const auto expected = GetParam().build(file);
    const auto found = find_native_stubs(file.file());
    if (expected.empty()) {
        ASSERT_FALSE(found.has_value());
        EXPECT_EQ(found.error(), "no stub found");
        return;
    }
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_EQ(*found, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, NativeStubWalk,
    ::testing::Values(
        StubCase{"the short jump, a lea of the handler",
                 [](TitleFileBytes& f) {
                     const auto rva = short_stub(f, 0x846236CE52DD0A38, 0x100);
                     return std::vector<NativeStub>{{0x846236CE52DD0A38, rva + 20 + 0x100}};
                 }},
        StubCase{"the near jump, a lea into r8 backwards",
                 [](TitleFileBytes& f) {
                     // js +2 (near); nop; nop; mov rax, imm64; lea r8, [rip-0x40]
                     const auto rva = f.function({0x0F, 0x88, 0x02, 0x00, 0x00, 0x00, 0x90, 0x90, 0x48, 0xB8, 0x11, 0x22,
                                                  0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x4C, 0x8D, 0x05, 0xC0, 0xFF, 0xFF,
                                                  0xFF, 0xC3});
                     return std::vector<NativeStub>{{0x8877665544332211, rva + 25 - 0x40}};
                 }},
        StubCase{"the load a few bytes past the target, into r9, and a jmp to the handler",
                 [](TitleFileBytes& f) {
                     // js +0; push rbx; sub rsp,0x20; mov r9, imm64; jmp +0x30
                     const auto rva = f.function({0x78, 0x00, 0x53, 0x48, 0x83, 0xEC, 0x20, 0x49, 0xB9, 1, 0, 0, 0, 0, 0,
                                                  0, 0x80, 0xE9, 0x30, 0x00, 0x00, 0x00});
                     return std::vector<NativeStub>{{0x8000000000000001, rva + 22 + 0x30}};
                 }},
        StubCase{"a jump whose target lies outside the function",
                 [](TitleFileBytes& f) {
                     const std::uint32_t stub = f.next_code;
                     f.next_code += 0x40;
                     const auto landing = f.code({0x48, 0xB8, 9, 9, 9, 9, 9, 9, 9, 9, 0xE9, 0, 0, 0, 0});
                     f.next_code = stub;
                     f.function({0x78, static_cast<std::uint8_t>(landing - stub - 2)});
                     return std::vector<NativeStub>{{0x0909090909090909, landing + 15}};
                 }},
        StubCase{"functions of other shapes around a stub",
                 [](TitleFileBytes& f) {
                     f.function({0x53, 0x48, 0x83, 0xEC, 0x20});              // push rbx; sub rsp, 0x20
                     f.function({0x78, 0x01, 0x90, 0x48, 0x89, 0xC8, 0xC3});  // js, then no hash load
                     f.function({0x79, 0x01, 0x90, 0x48, 0xB8, 1, 2, 3, 4, 5, 6, 7, 8, 0xE9, 0, 0, 0, 0});  // jns
                     // A hash load and then no handler within reach.
                     f.function({0x78, 0x00, 0x48, 0xB8, 1, 2, 3, 4, 5, 6, 7, 8, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90,
                                 0x90, 0x90, 0x90, 0x90, 0xE9, 0, 0, 0, 0});
                     const auto rva = short_stub(f, 42, 0);
                     return std::vector<NativeStub>{{42, rva + 20}};
                 }},
        StubCase{"a hash twice: the first stub's handler",
                 [](TitleFileBytes& f) {
                     const auto first = short_stub(f, 7, 0x10);
                     short_stub(f, 7, 0x20);
                     const auto other = short_stub(f, 8, 0x30);
                     return std::vector<NativeStub>{{7, first + 20 + 0x10}, {8, other + 20 + 0x30}};
                 }},
        StubCase{"handlers and jumps that leave the image",
                 [](TitleFileBytes& f) {
                     short_stub(f, 1, static_cast<std::int32_t>(image_size));     // past SizeOfImage
                     short_stub(f, 2, -static_cast<std::int32_t>(code_rva) - 64);  // before the image
                     f.function({0x0F, 0x88, 0x00, 0x00, 0x00, 0x70});             // near jump far out
                     return std::vector<NativeStub>{};
                 }},
        StubCase{"no function at all", [](TitleFileBytes& f) {
                     f.function(no_code);
                     return std::vector<NativeStub>{};
                 }}));

struct BrokenFileCase {
    const char* what;
    std::function<void(TitleFileBytes&, std::vector<std::byte>&)> spoil;
    const char* error;
};

class TitleFileNotWalked : public ::testing::TestWithParam<BrokenFileCase> {};

TEST_P(TitleFileNotWalked, SaysWhy) {
    TitleFileBytes file;
    short_stub(file, 1, 0);
    auto bytes = file.file();
    GetParam().spoil(file, bytes);
    const auto found = find_native_stubs(bytes);
    ASSERT_FALSE(found.has_value()) << GetParam().what;
    EXPECT_EQ(found.error(), GetParam().error) << GetParam().what;
}

template <typename Value>
void put(std::vector<std::byte>& bytes, std::size_t at, Value value) {
    std::memcpy(&bytes.at(at), &value, sizeof value);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TitleFileNotWalked,
    ::testing::Values(
        BrokenFileCase{"63 bytes", [](TitleFileBytes&, std::vector<std::byte>& b) { b.resize(63); },
                       "not a PE file it knows"},
        BrokenFileCase{"no MZ", [](TitleFileBytes&, std::vector<std::byte>& b) { b[0] = std::byte{'X'}; },
                       "not a PE file it knows"},
        BrokenFileCase{"e_lfanew past the end",
                       [](TitleFileBytes&, std::vector<std::byte>& b) { put<std::uint32_t>(b, 0x3C, 0x7FFFFFF0); },
                       "not a PE file it knows"},
        BrokenFileCase{"a 32-bit machine",
                       [](TitleFileBytes&, std::vector<std::byte>& b) { put<std::uint16_t>(b, header_offset + 4, 0x14C); },
                       "not a PE file it knows"},
        BrokenFileCase{"a PE32 optional header",
                       [](TitleFileBytes&, std::vector<std::byte>& b) { put<std::uint16_t>(b, optional_header, 0x10B); },
                       "not a PE file it knows"},
        BrokenFileCase{"a section table past the end",
                       [](TitleFileBytes&, std::vector<std::byte>& b) { put<std::uint16_t>(b, header_offset + 6, 0xFFFF); },
                       "not a PE file it knows"},
        BrokenFileCase{"no exception directory",
                       [](TitleFileBytes&, std::vector<std::byte>& b) {
                           put<std::uint32_t>(b, optional_header + 112 + 3 * 8, 0);
                           put<std::uint32_t>(b, optional_header + 116 + 3 * 8, 0);
                       },
                       "no exception table"},
        BrokenFileCase{"three data directories",
                       [](TitleFileBytes&, std::vector<std::byte>& b) { put<std::uint32_t>(b, optional_header + 108, 3); },
                       "no exception table"},
        BrokenFileCase{"an exception directory in no section",
                       [](TitleFileBytes&, std::vector<std::byte>& b) {
                           put<std::uint32_t>(b, optional_header + 112 + 3 * 8, 0x9000);
                       },
                       "no exception table"},
        BrokenFileCase{"an exception directory cut off by the file's end",
                       [](TitleFileBytes&, std::vector<std::byte>& b) { b.resize(pdata_raw + 6); },
                       "no exception table"}));

// A directory that claims more functions than the file holds is read as
// far as the file goes.
TEST(NativeStubWalk, ReadsAnOverlongDirectoryOnlyAsFarAsTheFileGoes) {
    TitleFileBytes file;
    const auto rva = short_stub(file, 99, 0);
    auto bytes = file.file();
    put<std::uint32_t>(bytes, optional_header + 116 + 3 * 8, 0x7FFFFFFF);
    const auto found = find_native_stubs(bytes);
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_THAT(*found, ElementsAre(NativeStub{99, rva + 20}));
}

}  // namespace
}  // namespace zelk::host::world
