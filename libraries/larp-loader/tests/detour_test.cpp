// Detours and replacements of real code in this process: code in the test
// program's image and code made at run time, with threads running through
// it while it is patched.
#include "larp/loader/detour.h"

#include "larp/loader/patch_bytes.h"
#include "runtime_code.h"
#include "zelk/platform/memory_regions.h"
#include "zelk/platform/unique_handle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

extern "C" int larp_test_image_target();
extern "C" int larp_test_other_image_target();
extern "C" int larp_test_batch_target();
extern "C" int larp_test_second_batch_target();

namespace larp::loader {
namespace {

using namespace std::chrono_literals;
using testing::RuntimeCode;

using IntFunction = int (*)();

std::uintptr_t address_of(IntFunction function) { return reinterpret_cast<std::uintptr_t>(function); }
const void* as_hook(IntFunction function) { return reinterpret_cast<const void*>(function); }

std::string hex(std::uintptr_t address) {
    std::ostringstream text;
    text << "0x" << std::hex << address;
    return text.str();
}

DWORD protection_at(std::uintptr_t address) { return zelk::platform::query_memory_region(address).value().protection; }

std::vector<std::uint8_t> bytes_at(std::uintptr_t address, std::size_t length) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(address);
    return {bytes, bytes + length};
}

// Waits (without a time limit of its own: ctest has one) until the
// condition holds.
template <typename Condition>
void wait_until(const Condition& condition) {
    while (!condition()) std::this_thread::sleep_for(1ms);
}

IntFunction image_original = nullptr;
int image_hook() { return image_original() + 0x100; }

TEST(ImageCode, IsDetouredWithItsProtectionGivenBackAndItsOriginalInTheRelay) {
    const std::uintptr_t target = address_of(larp_test_image_target);
    const DWORD protection_before = protection_at(target);
    const std::uint8_t expected[] = {0xB8, 0x11, 0x00, 0x00, 0x00};
    const auto placed = detour({.target = target,
                                .expected_bytes = expected,
                                .hook = as_hook(image_hook),
                                .relay_entry = reinterpret_cast<void**>(&image_original)});
    ASSERT_TRUE(placed.has_value()) << placed.error();

    EXPECT_EQ(larp_test_image_target(), 0x111);
    ASSERT_NE(image_original, nullptr);
    EXPECT_EQ(image_original(), 0x11);
    EXPECT_EQ(protection_at(target), protection_before);
    // The relay is near, and its page executable but not writable.
    const auto relay = reinterpret_cast<std::uintptr_t>(image_original);
    EXPECT_LE(relay > target ? relay - target : target - relay, std::uintptr_t{0x6000'0000});
    EXPECT_EQ(protection_at(relay), static_cast<DWORD>(PAGE_EXECUTE_READ));
    const auto written = bytes_at(target, 5);
    EXPECT_EQ(written[0], 0xE9);
}

TEST(ImageCode, OfAnotherShapeIsLeftAsItWas) {
    const std::uintptr_t target = address_of(larp_test_other_image_target);
    const auto before = bytes_at(target, 6);
    const DWORD protection_before = protection_at(target);
    const std::uint8_t expected[] = {0xB8, 0x23, 0x00, 0x00, 0x00};  // another build's constant
    void* relay_entry = nullptr;
    const auto placed = detour({.target = target,
                                .expected_bytes = expected,
                                .hook = as_hook(image_hook),
                                .relay_entry = &relay_entry});
    ASSERT_FALSE(placed.has_value());
    EXPECT_EQ(placed.error(), "the code at " + hex(target) + " is not the code the hook was written for");
    EXPECT_EQ(bytes_at(target, 6), before);
    EXPECT_EQ(protection_at(target), protection_before);
    EXPECT_EQ(relay_entry, nullptr);
    EXPECT_EQ(larp_test_other_image_target(), 0x22);
}

TEST(Patching, RefusesWhatItCannotReadOrWrite) {
    // Memory that is gone: nothing there to compare.
    void* const gone = ::VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE);
    ASSERT_NE(gone, nullptr);
    ::VirtualFree(gone, 0, MEM_RELEASE);
    const std::uint8_t five_zeros[5] = {};
    const auto missing = replace({.target = reinterpret_cast<std::uintptr_t>(gone),
                                  .expected_bytes = five_zeros,
                                  .hook = as_hook(image_hook)});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(),
              "the code at " + hex(reinterpret_cast<std::uintptr_t>(gone)) + " is not the code the hook was written for");

    // A read-only view of a section can never be made writable.
    const zelk::platform::UniqueHandle section(
        ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 4096, nullptr));
    ASSERT_TRUE(section);
    const zelk::platform::UniqueMappedView mapped(::MapViewOfFile(section.get(), FILE_MAP_READ, 0, 0, 4096));
    ASSERT_TRUE(mapped);
    void* const view = mapped.get();
    const auto read_only = replace({.target = reinterpret_cast<std::uintptr_t>(view),
                                    .expected_bytes = five_zeros,
                                    .hook = as_hook(image_hook)});
    ASSERT_FALSE(read_only.has_value());
    EXPECT_EQ(read_only.error(), "the code at " + hex(reinterpret_cast<std::uintptr_t>(view)) + " cannot be made writable");
    EXPECT_EQ(protection_at(reinterpret_cast<std::uintptr_t>(view)), static_cast<DWORD>(PAGE_READONLY));
}

TEST(Patching, FindsNoRelayPageWhenEverythingWithin1GiBIsTaken) {
    // 3.25 GiB reserved, the target in its middle: no free slot within
    // 1 GiB and no earlier relay page within 1.5 GiB.
    constexpr std::size_t reserved_bytes = 0xD000'0000;
    void* const reserved = ::VirtualAlloc(nullptr, reserved_bytes, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(reserved, nullptr);
    const std::uintptr_t target = reinterpret_cast<std::uintptr_t>(reserved) + reserved_bytes / 2;
    ASSERT_NE(::VirtualAlloc(reinterpret_cast<void*>(target), 4096, MEM_COMMIT, PAGE_EXECUTE_READWRITE), nullptr);
    const std::uint8_t code[] = {0xB8, 0x01, 0x00, 0x00, 0x00, 0xC3};
    std::memcpy(reinterpret_cast<void*>(target), code, sizeof code);

    void* relay_entry = nullptr;
    const auto placed = detour({.target = target,
                                .expected_bytes = std::span(code).first(5),
                                .hook = as_hook(image_hook),
                                .relay_entry = &relay_entry});
    ASSERT_FALSE(placed.has_value());
    EXPECT_EQ(placed.error(), "no free page near " + hex(target));
    EXPECT_EQ(bytes_at(target, sizeof code), std::vector<std::uint8_t>(std::begin(code), std::end(code)));
    EXPECT_EQ(relay_entry, nullptr);
    ::VirtualFree(reserved, 0, MEM_RELEASE);
}

TEST(Patching, RefusesAShapeBeforeLookingAtTheCode) {
    const std::uint8_t four[] = {0xB8, 0x11, 0x00, 0x00};
    const auto short_patch = replace({.target = 0x10, .expected_bytes = four, .hook = as_hook(image_hook)});
    ASSERT_FALSE(short_patch.has_value());
    EXPECT_EQ(short_patch.error(), "a detour displaces 5 to 19 bytes and a patch as many as it replaces, not 4");
    const std::uint8_t five[] = {0xB8, 0x11, 0x00, 0x00, 0x00};
    const std::uint8_t at_two[] = {2};
    const auto outside = detour({.target = 0x10, .expected_bytes = five, .displacement_positions = at_two,
                                 .hook = as_hook(image_hook)});
    ASSERT_FALSE(outside.has_value());
    EXPECT_EQ(outside.error(), "a displacement at 2 is not inside the displaced bytes");
}

int batch_hook() { return 0x44; }

TEST(Patching, PlacesABatchWithOneResultPerRequest) {
    const std::uintptr_t target = address_of(larp_test_batch_target);
    const std::uintptr_t second_target = address_of(larp_test_second_batch_target);
    ASSERT_EQ(target / 4096, second_target / 4096) << "both on one page";
    const DWORD protection_before = protection_at(target);
    const std::uint8_t expected[] = {0xB8, 0x33, 0x00, 0x00, 0x00};
    const std::uint8_t second_expected[] = {0xB8, 0x55, 0x00, 0x00, 0x00};
    const std::uint8_t wrong[] = {0xB8, 0x34, 0x00, 0x00, 0x00};
    const std::uint8_t too_short[] = {0xB8, 0x33};
    const PatchRequest requests[] = {
        ReplaceRequest{.target = target, .expected_bytes = expected, .hook = as_hook(batch_hook)},
        ReplaceRequest{.target = address_of(larp_test_other_image_target), .expected_bytes = wrong, .hook = as_hook(batch_hook)},
        DetourRequest{.target = target, .expected_bytes = too_short, .hook = as_hook(batch_hook)},
        // The same target twice: once the first is written this is not its code.
        ReplaceRequest{.target = target, .expected_bytes = expected, .hook = as_hook(batch_hook)},
        ReplaceRequest{.target = second_target, .expected_bytes = second_expected, .hook = as_hook(batch_hook)},
    };
    const auto results = place_patches(requests);
    ASSERT_EQ(results.size(), 5u);
    EXPECT_TRUE(results[0].has_value()) << results[0].error();
    ASSERT_FALSE(results[1].has_value());
    EXPECT_EQ(results[1].error(), "the code at " + hex(address_of(larp_test_other_image_target)) +
                                      " is not the code the hook was written for");
    ASSERT_FALSE(results[2].has_value());
    EXPECT_EQ(results[2].error(), "a detour displaces 5 to 19 bytes and a patch as many as it replaces, not 2");
    ASSERT_FALSE(results[3].has_value());
    EXPECT_EQ(results[3].error(), "the code at " + hex(target) + " is not the code the hook was written for");
    EXPECT_TRUE(results[4].has_value()) << results[4].error();
    EXPECT_EQ(larp_test_batch_target(), 0x44);
    EXPECT_EQ(larp_test_second_batch_target(), 0x44);
    EXPECT_EQ(larp_test_other_image_target(), 0x22);
    // Two patches of one page: the page ends as it was.
    EXPECT_EQ(protection_at(target), protection_before);
}

TEST(Patching, LeavesAThreadThatWasSuspendedBeforeSuspended) {
    std::atomic<bool> ran{false};
    const auto body = [](void* flag) -> DWORD {
        static_cast<std::atomic<bool>*>(flag)->store(true);
        return 0;
    };
    const zelk::platform::UniqueHandle suspended(::CreateThread(nullptr, 0, body, &ran, CREATE_SUSPENDED, nullptr));
    ASSERT_TRUE(suspended);
    const HANDLE thread = suspended.get();
    RuntimeCode code;
    testing::put_counted(code, 0, 0);
    code.seal();
    const auto placed = replace({.target = code.code(0),
                                 .expected_bytes = code.code_bytes(0, testing::counted_displaced_bytes),
                                 .hook = as_hook(batch_hook),
                                 .displacement_positions = testing::counted_displacement_positions});
    ASSERT_TRUE(placed.has_value()) << placed.error();
    EXPECT_FALSE(ran.load());
    // Still suspended once: resuming it once lets it run.
    EXPECT_EQ(::ResumeThread(thread), 1u);
    EXPECT_EQ(::WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
    EXPECT_TRUE(ran.load());
}

// A thread stopped inside the displaced bytes goes on in the relay's copy:
// it spins on a flag inside them while they are rewritten, finishes its call
// in the copy once released, and later calls reach the hook.
IntFunction spinning_original = nullptr;
int spinning_detour_hook() { return spinning_original() + 100; }
int spinning_replacement() { return 200; }

enum class PatchKind { Detour, Replace };

class CaughtInside : public ::testing::TestWithParam<PatchKind> {};

TEST_P(CaughtInside, GoesOnAtTheSameInstructionInTheRelay) {
    RuntimeCode code;
    testing::put_spinning(code, 0, 0, 8);
    code.seal();
    const auto spinning = reinterpret_cast<IntFunction>(code.code(0));
    auto* const entered = code.data_as<std::uint64_t>(0);
    auto* const release = code.data_as<std::uint8_t>(8);

    std::atomic<int> result{0};
    std::thread caller([&] { result = spinning(); });
    wait_until([&] { return std::atomic_ref(*entered).load() == 1; });

    const auto expected = code.code_bytes(0, testing::spinning_displaced_bytes);
    const auto placed =
        GetParam() == PatchKind::Detour
            ? detour({.target = code.code(0),
                      .expected_bytes = expected,
                      .displacement_positions = testing::spinning_displacement_positions,
                      .hook = as_hook(spinning_detour_hook),
                      .relay_entry = reinterpret_cast<void**>(&spinning_original)})
            : replace({.target = code.code(0),
                       .expected_bytes = expected,
                       .hook = as_hook(spinning_replacement),
                       .displacement_positions = testing::spinning_displacement_positions});
    ASSERT_TRUE(placed.has_value()) << placed.error();
    // Still spinning, now in the relay: the target's bytes are the jump.
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(*reinterpret_cast<const std::uint8_t*>(code.code(0)), 0xE9);

    std::atomic_ref(*release).store(1);
    caller.join();
    EXPECT_EQ(result.load(), 7);
    EXPECT_EQ(spinning(), GetParam() == PatchKind::Detour ? 107 : 200);
    EXPECT_EQ(std::atomic_ref(*entered).load(), GetParam() == PatchKind::Detour ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CaughtInside, ::testing::Values(PatchKind::Detour, PatchKind::Replace),
                         [](const auto& kind) { return kind.param == PatchKind::Detour ? "Detour" : "Replace"; });

// Eight threads call a target in a tight loop while it is patched, a fresh
// target each round: nothing crashes and every call is counted, by the
// target's own code (through the relay too) or by the hook.
constexpr int rounds = 10;
constexpr int calling_threads = 8;

std::array<IntFunction, rounds> counted_originals{};
std::array<std::atomic<std::uint64_t>, rounds> hook_calls{};

template <int Round>
int counting_detour_hook() {
    hook_calls[Round].fetch_add(1, std::memory_order_relaxed);
    return counted_originals[Round]() + 1;  // 2 through the hook
}

template <int Round>
int counting_replacement() {
    hook_calls[Round].fetch_add(1, std::memory_order_relaxed);
    return 5;
}

template <std::size_t... Rounds>
constexpr std::array<IntFunction, rounds> hooks_of(bool detours, std::index_sequence<Rounds...>) {
    return detours ? std::array<IntFunction, rounds>{&counting_detour_hook<Rounds>...}
                   : std::array<IntFunction, rounds>{&counting_replacement<Rounds>...};
}

class BusyTarget : public ::testing::TestWithParam<PatchKind> {};

TEST_P(BusyTarget, IsPatchedUnderEightCallingThreadsWithEveryCallCounted) {
    const bool detours = GetParam() == PatchKind::Detour;
    const auto hooks = hooks_of(detours, std::make_index_sequence<rounds>());
    RuntimeCode code;
    for (int round = 0; round < rounds; ++round) testing::put_counted(code, 32 * round, 8 * round);
    code.seal();

    for (int round = 0; round < rounds; ++round) {
        hook_calls[round] = 0;
        const auto target = reinterpret_cast<IntFunction>(code.code(32 * round));
        auto* const counted = code.data_as<std::uint64_t>(8 * round);
        std::atomic<bool> stop{false};
        std::array<std::uint64_t, calling_threads> calls{};
        std::array<std::uint64_t, calling_threads> returned{};
        std::vector<std::thread> threads;
        for (int index = 0; index < calling_threads; ++index) {
            threads.emplace_back([&, index] {
                std::uint64_t made = 0;
                std::uint64_t sum = 0;
                while (!stop.load(std::memory_order_relaxed)) {
                    sum += static_cast<std::uint64_t>(target());
                    ++made;
                }
                calls[index] = made;
                returned[index] = sum;
            });
        }
        wait_until([&] { return std::atomic_ref(*counted).load() >= 8000; });
        const auto expected = code.code_bytes(32 * round, testing::counted_displaced_bytes);
        const auto placed =
            detours ? detour({.target = code.code(32 * round),
                              .expected_bytes = expected,
                              .displacement_positions = testing::counted_displacement_positions,
                              .hook = as_hook(hooks[round]),
                              .relay_entry = reinterpret_cast<void**>(&counted_originals[round])})
                    : replace({.target = code.code(32 * round),
                               .expected_bytes = expected,
                               .hook = as_hook(hooks[round]),
                               .displacement_positions = testing::counted_displacement_positions});
        ASSERT_TRUE(placed.has_value()) << placed.error();
        wait_until([&] { return hook_calls[round].load() >= 8000; });
        stop = true;
        for (auto& thread : threads) thread.join();

        std::uint64_t all_calls = 0;
        std::uint64_t all_returned = 0;
        for (int index = 0; index < calling_threads; ++index) {
            all_calls += calls[index];
            all_returned += returned[index];
        }
        const std::uint64_t by_target = *counted;
        const std::uint64_t by_hook = hook_calls[round].load();
        if (detours) {
            // The hook runs the target's code too: every call reached it once.
            EXPECT_EQ(by_target, all_calls) << "round " << round;
            EXPECT_EQ(all_returned, by_target + by_hook) << "round " << round;
        } else {
            EXPECT_EQ(by_target + by_hook, all_calls) << "round " << round;
            EXPECT_EQ(all_returned, by_target + 5 * by_hook) << "round " << round;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, BusyTarget, ::testing::Values(PatchKind::Detour, PatchKind::Replace),
                         [](const auto& kind) { return kind.param == PatchKind::Detour ? "Detour" : "Replace"; });

}  // namespace
}  // namespace larp::loader
