/*
 * Tests the queue's two limits, its order and the return of a command to the front. Each test
 * fills a queue of its own on one thread, so the locking is not put to the test. The ids are
 * running numbers where order matters, so the first and last id taken show what was kept.
 */
#include "runtime/mods/command_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace zelk::host::mods {
namespace {

// Empties the queue, and so also proves how many commands it held.
std::vector<std::string> ids_taken(CommandQueue& queue) {
    std::vector<std::string> ids;
    while (auto command = queue.take_front()) ids.push_back(command->control_id);
    return ids;
}

TEST(CommandQueue, KeepsAtMost4096Commands) {
    CommandQueue queue;
    for (int command = 0; command < 4096; ++command)
        ASSERT_TRUE(queue.push({std::to_string(command), "list"})) << command;
    // has_room_for and push must agree on a full queue.
    EXPECT_FALSE(queue.has_room_for({"4096", "list"}));
    EXPECT_FALSE(queue.push({"4096", "list"}));
    const auto ids = ids_taken(queue);
    ASSERT_EQ(ids.size(), 4096u);
    EXPECT_EQ(ids.front(), "0");
    EXPECT_EQ(ids.back(), "4095");
    // Taken, it has room again.
    EXPECT_TRUE(queue.push({"again", "list"}));
}

TEST(CommandQueue, KeepsAtMost4MiBOfIdsAndCommands) {
    CommandQueue queue;
    // Three commands of a MiB and one of 8 bytes less, each with an id of one
    // byte, leave room for 4 bytes.
    const std::string mebibyte(1 << 20, 'x');
    for (int command = 0; command < 3; ++command) ASSERT_TRUE(queue.push({"a", mebibyte}));
    // The total is now 3 * 1048577 + 1048569 = 4194300 of 4194304 bytes.
    ASSERT_TRUE(queue.push({"b", std::string((1 << 20) - 8, 'y')}));
    // One byte of id and three of text fill the queue exactly, so the next push fails on bytes
    // with only five commands waiting.
    EXPECT_TRUE(queue.push({"c", "abc"}));
    EXPECT_FALSE(queue.push({"d", "e"}));
    queue.take_front();
    EXPECT_TRUE(queue.push({"d", "e"}));
}

TEST(CommandQueue, PutsACommandThatMustWaitFirstAgainWhateverTheLimits) {
    CommandQueue queue;
    for (int command = 0; command < 4096; ++command) ASSERT_TRUE(queue.push({std::to_string(command), "list"}));
    auto first = queue.take_front();
    ASSERT_TRUE(first.has_value());
    // Fills the place just freed, so that putting the first command back goes over the limit.
    ASSERT_TRUE(queue.push({"4096", "list"}));
    first->told_to_wait = true;
    queue.put_back_front(std::move(*first));
    auto again = queue.take_front();
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->control_id, "0");
    EXPECT_TRUE(again->told_to_wait);
    const auto rest = ids_taken(queue);
    // Ids 1 to 4096 remain: the late push stayed behind the older commands.
    ASSERT_EQ(rest.size(), 4096u);
    EXPECT_EQ(rest.front(), "1");
    EXPECT_EQ(rest.back(), "4096");
}

}  // namespace
}  // namespace zelk::host::mods
