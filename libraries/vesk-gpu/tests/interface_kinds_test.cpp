// The registry of hooked interface tables, over tables of our own: each
// kind keeps the entries it had, one table is patched once however often
// it is met, and no more than eight kinds are taken.
#include "vesk/gpu/interface_kinds.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vesk::gpu {
namespace {

int original_a() { return 1; }
int original_b() { return 2; }
int hooked() { return 3; }

void* as_entry(int (*function)()) { return reinterpret_cast<void*>(function); }

bool write_entry(void** entry, void* hook) {
    *entry = hook;
    return true;
}
bool refuse_entry(void**, void*) { return false; }

struct FakeObject {
    void** table;
};

TEST(InterfaceKinds, KeepsEachTablesOwnEntriesAndPatchesItOnce) {
    std::vector<void*> first(12, as_entry(original_a)), second(12, as_entry(original_b));
    const SlotHook hooks[] = {{3, as_entry(hooked)}, {10, as_entry(hooked)}};
    InterfaceKinds kinds;
    EXPECT_EQ(kinds.add(first.data(), hooks, write_entry), KindAdded::new_kind);
    EXPECT_EQ(kinds.add(first.data(), hooks, write_entry), KindAdded::known);
    EXPECT_EQ(kinds.add(second.data(), hooks, write_entry), KindAdded::new_kind);
    EXPECT_EQ(kinds.count(), 2u);
    EXPECT_EQ(first[3], as_entry(hooked));
    EXPECT_EQ(first[4], as_entry(original_a)) << "an unhooked slot stays";

    FakeObject object_of_first{first.data()}, object_of_second{second.data()};
    EXPECT_EQ(original_entry<int (*)()>(kinds, &object_of_first, 3)(), 1);
    EXPECT_EQ(original_entry<int (*)()>(kinds, &object_of_second, 10)(), 2);
    EXPECT_EQ(kinds.original(first.data(), 4), nullptr) << "a slot that was not hooked has no saved entry";
    std::vector<void*> stranger(12, as_entry(original_a));
    EXPECT_EQ(kinds.original(stranger.data(), 3), nullptr);
    EXPECT_EQ(kinds.original(first.data(), 1000), nullptr);
}

TEST(InterfaceKinds, TakesNoMoreThanEightKinds) {
    std::vector<std::vector<void*>> tables(9, std::vector<void*>(4, as_entry(original_a)));
    const SlotHook hooks[] = {{1, as_entry(hooked)}};
    InterfaceKinds kinds;
    for (std::size_t index = 0; index < 8; ++index)
        EXPECT_EQ(kinds.add(tables[index].data(), hooks, write_entry), KindAdded::new_kind) << index;
    EXPECT_EQ(kinds.add(tables[8].data(), hooks, write_entry), KindAdded::full);
    EXPECT_EQ(tables[8][1], as_entry(original_a)) << "a ninth kind is left as it was";
    EXPECT_EQ(kinds.count(), 8u);
}

TEST(InterfaceKinds, ReportsATableThatCouldNotBePatched) {
    std::vector<void*> table(4, as_entry(original_a));
    const SlotHook hooks[] = {{1, as_entry(hooked)}, {60, as_entry(hooked)}};
    InterfaceKinds kinds;
    EXPECT_EQ(kinds.add(table.data(), hooks, refuse_entry), KindAdded::not_patched);
    // Calls that still reach a hook find the original.
    EXPECT_EQ(kinds.original(table.data(), 1), as_entry(original_a));
}

TEST(InterfaceKinds, AddsATableMetOnSeveralThreadsOnce) {
    std::vector<void*> table(4, as_entry(original_a));
    const SlotHook hooks[] = {{2, as_entry(hooked)}};
    InterfaceKinds kinds;
    std::vector<std::thread> threads;
    std::atomic<int> new_kinds{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            if (kinds.add(table.data(), hooks, write_entry) == KindAdded::new_kind) ++new_kinds;
            EXPECT_EQ(kinds.original(table.data(), 2), as_entry(original_a));
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(new_kinds, 1);
    EXPECT_EQ(kinds.count(), 1u);
}

}  // namespace
}  // namespace vesk::gpu
