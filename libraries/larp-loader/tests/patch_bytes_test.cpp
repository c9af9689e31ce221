// The bytes of a patch and its relay, built without the OS: every refusal,
// the layout, and the correction of rel32 displacements at every place they
// may sit.
#include "larp/loader/patch_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <sstream>
#include <vector>

namespace larp::loader {
namespace {

constexpr std::uintptr_t target = 0x1'4000'1000;
constexpr std::uintptr_t hook = 0x7FF6'1234'5670;
constexpr std::uintptr_t relay_below = target - 0x2'0000;
// The displaced bytes follow the relay's first jump, FF 25 and an address.
constexpr std::size_t copy_offset = 14;

std::int32_t i32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::int32_t value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

std::uint64_t u64_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint64_t value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

void put_i32(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

struct RefusalCase {
    const char* what;
    std::size_t length;
    std::vector<std::uint8_t> positions;
    const char* error;
};

class PatchRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PatchRefusal, NamesWhatIsWrong) {
    const auto& refusal = GetParam();
    const std::vector<std::uint8_t> displaced(refusal.length, 0x90);
    const auto checked = check_patch_site(refusal.length, refusal.positions);
    ASSERT_FALSE(checked.has_value()) << refusal.what;
    EXPECT_EQ(checked.error(), refusal.error);
    // The builder refuses the same way, whatever the relay.
    const auto built = build_patch({target, displaced, refusal.positions, hook}, relay_below);
    ASSERT_FALSE(built.has_value());
    EXPECT_EQ(built.error(), refusal.error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatchRefusal,
    ::testing::Values(
        RefusalCase{"nothing", 0, {}, "a detour displaces 5 to 19 bytes and a patch as many as it replaces, not 0"},
        RefusalCase{"four bytes", 4, {}, "a detour displaces 5 to 19 bytes and a patch as many as it replaces, not 4"},
        RefusalCase{"twenty bytes", 20, {}, "a detour displaces 5 to 19 bytes and a patch as many as it replaces, not 20"},
        RefusalCase{"two in five (2 + 4 > 5)", 5, {2}, "a displacement at 2 is not inside the displaced bytes"},
        RefusalCase{"sixteen in nineteen", 19, {3, 16}, "a displacement at 16 is not inside the displaced bytes"},
        RefusalCase{"a position far outside", 12, {255}, "a displacement at 255 is not inside the displaced bytes"},
        RefusalCase{"two sharing bytes", 12, {1, 4}, "the displacements at 1 and 4 overlap"},
        RefusalCase{"the same twice", 12, {6, 6}, "the displacements at 6 and 6 overlap"}));

TEST(PatchSite, TakesEveryLengthFrom5To19AndDisplacementsThatFit) {
    for (std::size_t length = 5; length <= 19; ++length) {
        EXPECT_TRUE(check_patch_site(length, {}).has_value()) << length;
    }
    const std::uint8_t last_and_first[] = {0, 15, 11, 4};
    EXPECT_TRUE(check_patch_site(19, last_and_first).has_value());
    const std::uint8_t one_in_five[] = {1};
    EXPECT_TRUE(check_patch_site(5, one_in_five).has_value());
}

// push rbx; sub rsp, 0x20; mov rax, [rip + 0x1234]: the stand-in title's
// script update prologue.
TEST(PatchBytes, LayOutTheJumpThePaddingAndTheRelay) {
    std::vector<std::uint8_t> displaced = {0x53, 0x48, 0x83, 0xEC, 0x20, 0x48, 0x8B, 0x05, 0, 0, 0, 0};
    put_i32(displaced, 8, 0x1234);
    const std::uint8_t positions[] = {8};
    const auto built = build_patch({target, displaced, positions, hook}, relay_below);
    ASSERT_TRUE(built.has_value()) << built.error();

    const auto patch = built->patch_bytes();
    ASSERT_EQ(patch.size(), displaced.size());
    EXPECT_EQ(patch[0], 0xE9);
    EXPECT_EQ(target + 5 + i32_at(patch, 1), relay_below);
    for (std::size_t at = 5; at < patch.size(); ++at) EXPECT_EQ(patch[at], 0xCC) << at;  // int3

    const auto relay = built->relay_bytes();
    ASSERT_EQ(relay.size(), 14u + displaced.size() + 14u);
    ASSERT_LE(relay.size(), 48u);  // a relay's slot in its page
    const std::vector<std::uint8_t> absolute_jump = {0xFF, 0x25, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(relay.begin(), relay.begin() + 6), absolute_jump);
    EXPECT_EQ(u64_at(relay, 6), hook);
    // The copy: the first eight bytes as they were, the displacement now
    // reaching the same place from the relay.
    EXPECT_EQ(std::vector<std::uint8_t>(relay.begin() + 14, relay.begin() + 22),
              std::vector<std::uint8_t>(displaced.begin(), displaced.begin() + 8));
    const std::uintptr_t copy = relay_below + copy_offset;
    EXPECT_EQ(copy + 12 + i32_at(relay, 14 + 8), target + 12 + 0x1234);
    EXPECT_EQ(std::vector<std::uint8_t>(relay.begin() + 26, relay.begin() + 32), absolute_jump);
    EXPECT_EQ(u64_at(relay, 32), target + displaced.size());
}

// A displacement is corrected wherever it sits, with the bytes around it
// untouched, for relays below and above the target.
TEST(PatchBytes, CorrectARel32AtEveryAllowedPosition) {
    for (const std::uintptr_t relay : {relay_below, target + 0x3FFF'0000}) {
        for (std::size_t length = 5; length <= 19; ++length) {
            for (std::size_t position = 0; position + 4 <= length; ++position) {
                std::vector<std::uint8_t> displaced(length);
                for (std::size_t at = 0; at < length; ++at) displaced[at] = static_cast<std::uint8_t>(0xA0 + at);
                const std::int32_t displacement = 0x1000'0000 + static_cast<std::int32_t>(position);
                put_i32(displaced, position, displacement);
                const std::uint8_t positions[] = {static_cast<std::uint8_t>(position)};
                const auto built = build_patch({target, displaced, positions, hook}, relay);
                ASSERT_TRUE(built.has_value()) << length << " " << position << ": " << built.error();
                const auto copy = built->relay_bytes().subspan(copy_offset, length);
                const std::uintptr_t copy_address = relay + copy_offset;
                const std::uintptr_t meant = target + position + 4 + static_cast<std::uintptr_t>(std::int64_t{displacement});
                EXPECT_EQ(copy_address + position + 4 + static_cast<std::uintptr_t>(std::int64_t{i32_at(copy, position)}),
                          meant)
                    << length << " " << position;
                for (std::size_t at = 0; at < length; ++at) {
                    if (at >= position && at < position + 4) continue;
                    EXPECT_EQ(copy[at], displaced[at]) << length << " " << position << " " << at;
                }
            }
        }
    }
}

TEST(PatchBytes, CorrectSeveralDisplacementsEachOnItsOwn) {
    // lea r8, [rip + a]; cmp dword [rip + b], 0 (its displacement is followed by an immediate)
    std::vector<std::uint8_t> displaced = {0x4C, 0x8D, 0x05, 0, 0, 0, 0, 0x83, 0x3D, 0, 0, 0, 0, 0x00};
    put_i32(displaced, 3, 0x100);
    put_i32(displaced, 9, -0x200);
    const std::uint8_t positions[] = {3, 9};
    const auto built = build_patch({target, displaced, positions, hook}, relay_below);
    ASSERT_TRUE(built.has_value()) << built.error();
    const auto copy = built->relay_bytes().subspan(copy_offset, displaced.size());
    const std::int64_t moved_by = static_cast<std::int64_t>(target - (relay_below + copy_offset));
    EXPECT_EQ(i32_at(copy, 3), 0x100 + moved_by);
    EXPECT_EQ(i32_at(copy, 9), -0x200 + moved_by);
    EXPECT_EQ(copy[13], 0x00);
}

struct ReachCase {
    const char* what;
    std::uintptr_t relay;
    std::int32_t displacement;  // at position 3 of ten bytes
    std::optional<std::uintptr_t> unreachable;
};

class PatchReach : public ::testing::TestWithParam<ReachCase> {};

TEST_P(PatchReach, IsRefusedNamingTheAddressOutOfReach) {
    const auto& reach = GetParam();
    std::vector<std::uint8_t> displaced = {0x48, 0x8B, 0x05, 0, 0, 0, 0, 0x48, 0xFF, 0xC0};
    put_i32(displaced, 3, reach.displacement);
    const std::uint8_t positions[] = {3};
    const auto built = build_patch({target, displaced, positions, hook}, reach.relay);
    ASSERT_EQ(built.has_value(), !reach.unreachable.has_value()) << reach.what;
    if (reach.unreachable) {
        std::ostringstream expected;
        expected << "0x" << std::hex << *reach.unreachable << " is out of reach of a 32-bit displacement";
        EXPECT_EQ(built.error(), expected.str());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatchReach,
    ::testing::Values(
        // The data 1.5 GiB above the target, the relay 1 GiB below it: 2.5 GiB apart.
        ReachCase{"data above, relay below", target - 0x4000'0000, 0x6000'0000, target + 7 + 0x6000'0000},
        ReachCase{"data below, relay above", target + 0x4000'0000, -0x6000'0000, target + 7 - 0x6000'0000},
        ReachCase{"data and relay on the same side", target + 0x4000'0000, 0x6000'0000, std::nullopt},
        // The jump at the target itself cannot reach a relay 3 GiB away.
        ReachCase{"the relay itself", target + 0xC000'0000, 0, target + 0xC000'0000}));

TEST(ThreadsCaughtInside, GoOnAtTheSameInstructionOfTheCopy) {
    constexpr std::size_t length = 12;
    constexpr std::uintptr_t copy = relay_below + copy_offset;
    struct Case {
        std::uintptr_t stopped_at;
        std::uintptr_t goes_on_at;
    };
    for (const auto [stopped_at, goes_on_at] : {Case{target - 1, target - 1}, Case{target, target},
                                                Case{target + 1, copy + 1}, Case{target + 5, copy + 5},
                                                Case{target + length - 1, copy + length - 1},
                                                Case{target + length, target + length}, Case{0, 0},
                                                Case{copy + 3, copy + 3}}) {
        EXPECT_EQ(instruction_after_patch(stopped_at, target, length, relay_below), goes_on_at) << std::hex << stopped_at;
    }
}

}  // namespace
}  // namespace larp::loader
