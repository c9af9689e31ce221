#include "host/tls_accessor_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zelk::host {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Code with a call at `call_at` to an accessor at `target_at`, in one buffer
// whose bytes are all readable (and nothing else is).
struct Code {
    std::vector<std::byte> bytes;
    explicit Code(std::size_t size) : bytes(size, std::byte{0xCC}) {}

    void put(std::size_t at, const Bytes& values) {
        for (std::size_t i = 0; i < values.size(); ++i) bytes.at(at + i) = std::byte{values[i]};
    }
    void call(std::size_t at, std::size_t target, Bytes after = {0x0F, 0x1F, 0x40, 0x00}) {
        const auto displacement = static_cast<std::int32_t>(target) - static_cast<std::int32_t>(at + 5);
        Bytes call = {0xE8, 0, 0, 0, 0};
        std::memcpy(&call[1], &displacement, 4);
        call.insert(call.end(), after.begin(), after.end());
        put(at, call);
    }
    std::uintptr_t address() const { return reinterpret_cast<std::uintptr_t>(bytes.data()); }
    ReadableCheck readable() const {
        return [this](std::uintptr_t at, std::size_t length) {
            return at >= address() && at + length <= address() + bytes.size();
        };
    }
    std::optional<TlsAccessor> scan(std::size_t scanned) const {
        return find_tls_accessor(std::span(bytes).first(scanned), address(), readable());
    }
};

// mov rax, gs:[0x58]; mov rax, [rax + slot * 8]
const Bytes accessor_slot_3 = {0x65, 0x48, 0x8B, 0x04, 0x25, 0x58, 0, 0, 0, 0x48, 0x8B, 0x80, 24, 0, 0, 0, 0xC3};

struct AccessorCase {
    const char* what;
    Bytes accessor;
    std::optional<std::uint32_t> slot;
};

class TlsAccessorShape : public ::testing::TestWithParam<AccessorCase> {};

TEST_P(TlsAccessorShape, GivesTheSlotOfTheNextInstruction) {
    Code code(256);
    code.call(16, 128);
    code.put(128, GetParam().accessor);
    const auto found = code.scan(100);
    ASSERT_EQ(found.has_value(), GetParam().slot.has_value()) << GetParam().what;
    if (!found) return;
    EXPECT_EQ(found->slot_index, *GetParam().slot);
    EXPECT_EQ(found->call_site, code.address() + 16);
    EXPECT_EQ(found->accessor, code.address() + 128);
}

INSTANTIATE_TEST_SUITE_P(
    Accessors, TlsAccessorShape,
    ::testing::Values(
        AccessorCase{"rax, no SIB", accessor_slot_3, 3u},
        AccessorCase{"r9 (REX 4C)", {0x65, 0x4C, 0x8B, 0x0C, 0x25, 0x58, 0, 0, 0, 0x4D, 0x8B, 0x89, 0x40, 0, 0, 0, 0xC3}, 8u},
        AccessorCase{"SIB after the ModRM",
                     {0x65, 0x48, 0x8B, 0x04, 0x25, 0x58, 0, 0, 0, 0x48, 0x8B, 0x84, 0x20, 0x38, 0, 0, 0}, 7u},
        AccessorCase{"slot 0", {0x65, 0x48, 0x8B, 0x04, 0x25, 0x58, 0, 0, 0, 0x48, 0x8B, 0x80, 0, 0, 0, 0, 0xC3}, 0u},
        AccessorCase{"FS instead of GS", {0x64, 0x48, 0x8B, 0x04, 0x25, 0x58, 0, 0, 0, 0x48, 0x8B, 0x80, 24, 0, 0, 0, 0}, {}},
        AccessorCase{"REX 49", {0x65, 0x49, 0x8B, 0x04, 0x25, 0x58, 0, 0, 0, 0x48, 0x8B, 0x80, 24, 0, 0, 0, 0}, {}},
        AccessorCase{"a store, not a load", {0x65, 0x48, 0x89, 0x04, 0x25, 0x58, 0, 0, 0, 0x48, 0x8B, 0x80, 24, 0, 0, 0, 0}, {}},
        AccessorCase{"GS:[0x30], not the TLS array",
                     {0x65, 0x48, 0x8B, 0x04, 0x25, 0x30, 0, 0, 0, 0x48, 0x8B, 0x80, 24, 0, 0, 0, 0}, {}}));

TEST(TlsAccessorScan, NeedsTheFourByteNopRightAfterTheCall) {
    Code code(256);
    code.call(16, 128, {0x0F, 0x1F, 0x44, 0x00});
    code.put(128, accessor_slot_3);
    EXPECT_FALSE(code.scan(100).has_value());
}

TEST(TlsAccessorScan, SkipsCallsToOtherCodeAndTakesTheFirstAccessor) {
    Code code(512);
    code.call(4, 300);  // to a plain function
    code.put(300, {0x48, 0x89, 0xC8, 0xC3});
    code.call(40, 400);
    code.put(400, accessor_slot_3);
    code.call(80, 450);
    code.put(450, {0x65, 0x48, 0x8B, 0x04, 0x25, 0x58, 0, 0, 0, 0x48, 0x8B, 0x80, 8, 0, 0, 0, 0xC3});
    const auto found = code.scan(200);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->slot_index, 3u);
}

TEST(TlsAccessorScan, StopsEightBytesBeforeTheEnd) {
    Code code(256);
    code.call(91, 128);
    code.put(128, accessor_slot_3);
    EXPECT_TRUE(code.scan(100).has_value());   // the pattern's 9 bytes end at 100
    EXPECT_FALSE(code.scan(99).has_value());   // one byte short
    EXPECT_FALSE(code.scan(8).has_value());
}

TEST(TlsAccessorScan, NeverReadsATargetThatIsNotReadable) {
    Code code(128);
    code.call(10, 100);
    code.put(100, accessor_slot_3);
    // The accessor's 17 bytes run one past the readable buffer.
    std::vector<std::byte> shorter(code.bytes.begin(), code.bytes.begin() + 116);
    const auto address = reinterpret_cast<std::uintptr_t>(shorter.data());
    const ReadableCheck readable = [&](std::uintptr_t at, std::size_t length) {
        return at >= address && at + length <= address + shorter.size();
    };
    EXPECT_FALSE(find_tls_accessor(std::span(shorter).first(60), address, readable).has_value());
    // A call far out of the buffer is simply skipped.
    Code far(128);
    far.put(10, {0xE8, 0x00, 0x00, 0x00, 0x40, 0x0F, 0x1F, 0x40, 0x00});
    EXPECT_FALSE(far.scan(60).has_value());
}

}  // namespace
}  // namespace zelk::host
