#include "runtime/world/native_table.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace zelk::host::world {
namespace {

TEST(NativeTable, FindsHandlersAtTheImageBasePlusTheirOffsets) {
    const std::vector<NativeStub> stubs = {{0x30, 0x3000}, {0x10, 0x1000}, {0x20, 0x2000}, {0x10, 0x9000}};
    const NativeTable table(stubs, 0x140000000);
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(table.handler(0x10), 0x140001000u);  // the first stub of a hash
    EXPECT_EQ(table.handler(0x20), 0x140002000u);
    EXPECT_EQ(table.handler(0x30), 0x140003000u);
    EXPECT_FALSE(table.handler(0x15).has_value());
    EXPECT_FALSE(table.handler(0x40).has_value());
    EXPECT_FALSE(NativeTable().contains(0x10));
    ASSERT_EQ(table.entries().size(), 3u);
    EXPECT_EQ(table.entries()[0].hash, 0x10u);
    EXPECT_EQ(table.entries()[2].handler_offset, 0x3000u);
}

TEST(NativeBlocking, BlocksByHandAndLogsTheFirstRefusalOnce) {
    NativeBlocking blocking;
    EXPECT_FALSE(blocking.blocked(7));
    EXPECT_FALSE(blocking.first_refusal(7));  // not blocked: nothing to log
    EXPECT_TRUE(blocking.block(7));
    EXPECT_FALSE(blocking.block(7));
    EXPECT_TRUE(blocking.blocked(7));
    EXPECT_EQ(blocking.blocked_count(), 1u);
    EXPECT_TRUE(blocking.first_refusal(7));
    EXPECT_FALSE(blocking.first_refusal(7));
    EXPECT_TRUE(blocking.unblock(7));
    EXPECT_FALSE(blocking.unblock(7));
    EXPECT_FALSE(blocking.blocked(7));
    EXPECT_EQ(blocking.blocked_count(), 0u);
    // Blocked again, its refusal is worth a line again.
    blocking.block(7);
    EXPECT_TRUE(blocking.first_refusal(7));
}

TEST(NativeBlocking, BlocksANativeAtItsFirstFaultElsewhere) {
    NativeBlocking blocking;
    const auto verdict = blocking.fault(5, false);
    EXPECT_TRUE(verdict.blocked);
    EXPECT_EQ(verdict.harmless_number, 0u);
    EXPECT_TRUE(blocking.blocked(5));
    EXPECT_FALSE(blocking.blocked(6));
}

TEST(NativeBlocking, ToleratesTwoThousandHarmlessFaultsAndBlocksAtTheNext) {
    NativeBlocking blocking;
    for (std::uint32_t number = 1; number <= 2000; ++number) {
        const auto verdict = blocking.fault(number % 2 ? 1 : 2, true);
        ASSERT_FALSE(verdict.blocked) << number;
        ASSERT_EQ(verdict.harmless_number, number);
    }
    EXPECT_EQ(blocking.blocked_count(), 0u);
    EXPECT_TRUE(blocking.fault(1, true).blocked);
    // The allowance is the run's, not the native's.
    EXPECT_TRUE(blocking.fault(3, true).blocked);
    EXPECT_FALSE(blocking.blocked(2));
    EXPECT_EQ(blocking.blocked_count(), 2u);
}

// The allowance is counted once however many threads fault at the same time.
TEST(NativeBlocking, CountsHarmlessFaultsFromManyThreadsExactly) {
    NativeBlocking blocking;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread)
        threads.emplace_back([&] {
            for (int fault = 0; fault < 250; ++fault) blocking.fault(1, true);
        });
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(blocking.blocked(1));
    EXPECT_TRUE(blocking.fault(1, true).blocked);
}

}  // namespace
}  // namespace zelk::host::world
