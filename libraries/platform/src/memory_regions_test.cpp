// The address-space queries on real memory of this process: readable
// ranges across region borders, and free allocation slots found past
// allocations in both directions.
#include "zelk/platform/memory_regions.h"

#include <gtest/gtest.h>

namespace zelk::platform {
namespace {

// Four pages of one allocation: readable, no access, readable, guarded.
class PatchworkPages : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = reinterpret_cast<std::uintptr_t>(::VirtualAlloc(nullptr, 4 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        ASSERT_NE(base_, 0u);
        DWORD before = 0;
        ASSERT_TRUE(::VirtualProtect(reinterpret_cast<void*>(base_ + page), page, PAGE_NOACCESS, &before));
        ASSERT_TRUE(::VirtualProtect(reinterpret_cast<void*>(base_ + 3 * page), page, PAGE_READONLY | PAGE_GUARD, &before));
    }
    void TearDown() override { ::VirtualFree(reinterpret_cast<void*>(base_), 0, MEM_RELEASE); }

    static constexpr std::uintptr_t page = 4096;
    std::uintptr_t base_ = 0;
};

TEST_F(PatchworkPages, AreReadableOnlyWhereEveryByteIs) {
    EXPECT_TRUE(is_readable(base_, page));
    EXPECT_TRUE(is_readable(base_ + 2 * page, page));
    EXPECT_FALSE(is_readable(base_ + page - 1, 2));       // into the page of no access
    EXPECT_FALSE(is_readable(base_ + 3 * page - 8, 16));  // into the guard page
    EXPECT_FALSE(is_readable(~std::uintptr_t{0} - 4, 16));  // wraps
    EXPECT_TRUE(is_readable(base_, 0));

    const auto region = query_memory_region(base_ + 2 * page + 10).value();
    EXPECT_EQ(region.base, base_ + 2 * page);
    EXPECT_EQ(region.allocation_base, base_);
    EXPECT_EQ(region.size, page);
    EXPECT_TRUE(region.is_accessible());
    EXPECT_FALSE(query_memory_region(base_ + page).value().is_accessible());
    EXPECT_FALSE(query_memory_region(base_ + 3 * page).value().is_accessible());
}

TEST(FreeSlots, AreTheNearestOnesPastAnAllocationInBothDirections) {
    // Three slots reserved with a free slot on each side: five slots of room
    // found first, then the middle three taken.
    constexpr std::uintptr_t slot = 0x10000;  // Windows' allocation granularity, 64 KiB
    auto* const room = ::VirtualAlloc(nullptr, 5 * slot, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(room, nullptr);
    const auto first = reinterpret_cast<std::uintptr_t>(room);
    ::VirtualFree(room, 0, MEM_RELEASE);
    auto* const taken = ::VirtualAlloc(reinterpret_cast<void*>(first + slot), 3 * slot, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(taken), first + slot);
    const std::uintptr_t middle = first + 2 * slot + 0x123;

    EXPECT_EQ(free_slot_below(middle, 0x10000, 4096), std::optional(first));
    EXPECT_EQ(free_slot_above(middle, ~std::uintptr_t{0}, 4096), std::optional(first + 4 * slot));
    // Limits that end inside the allocation leave nothing to find.
    EXPECT_EQ(free_slot_below(middle, first + slot, 4096), std::nullopt);
    EXPECT_EQ(free_slot_above(middle, first + 3 * slot, 4096), std::nullopt);
    ::VirtualFree(taken, 0, MEM_RELEASE);
}

}  // namespace
}  // namespace zelk::platform
