/*
 * Checks ModRegistry and ModModule without loading a DLL: records are built by hand, the callbacks
 * do nothing, and a counting function stands in for the release of a module. Each test makes its
 * own registry, so ids start at 0 in each. The tests cover ids, stable data folder texts,
 * ownership of the module, lookups, stopping a mod and the cached tick list.
 */
#include "runtime/mods/mod_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk::host::mods {
namespace {

// in_entry keeps its default of false, so these mods count as running as soon as they are added.
ModRecord mod_named(std::string name) {
    ModRecord record;
    record.name = std::move(name);
    // Reads record.name, since the parameter has just been moved from.
    record.data_folder = "C:\\data\\" + record.name;
    return record;
}

// The registry only stores these three and no test calls them; they need just the right
// signatures.
void note(void*) {}
void answer(const char*, void*) {}
bool agree(std::uint32_t, void*) { return true; }

TEST(ModRegistry, GivesIdsThatAreNeverReused) {
    ModRegistry registry;
    const auto first = registry.add(mod_named("a"));
    const auto second = registry.add(mod_named("b"));
    EXPECT_NE(first, second);
    EXPECT_TRUE(registry.remove(first).has_value());
    EXPECT_FALSE(registry.remove(first).has_value());
    // The ids so far were 0 and 1. Removing 0 does not free it, so this one gets 2 and ids() gives
    // 1, 2.
    const auto third = registry.add(mod_named("c"));
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    EXPECT_EQ(registry.ids(), (std::vector<std::uint32_t>{second, third}));
}

TEST(ModRegistry, KeepsDataFolderTextsInPlaceWhileOtherModsComeAndGo) {
    ModRegistry registry;
    const auto kept = registry.add(mod_named("kept"));
    const char* folder = registry.data_folder_of(kept);
    // Enough additions to make the vector reallocate several times. A text this short usually lies
    // inside the string object itself, so it would move if the records did.
    for (int i = 0; i < 100; ++i) registry.add(mod_named("other" + std::to_string(i)));
    // Ids are consecutive, so this is "other0", the record right behind the kept one.
    registry.remove(kept + 1);
    // Compares the addresses, not the texts.
    EXPECT_EQ(registry.data_folder_of(kept), folder);
    EXPECT_STREQ(folder, "C:\\data\\kept");
    EXPECT_EQ(registry.data_folder_of(kept + 1), nullptr);
}

int releases = 0;
void count_release(void* handle) {
    // The counter's own address serves as the handle, because reset() releases nothing for a null
    // one.
    EXPECT_EQ(handle, &releases);
    ++releases;
}

TEST(ModModule, IsReleasedOnceByItsLastOwner) {
    releases = 0;
    ModRegistry registry;
    auto record = mod_named("owned");
    record.module = ModModule(&releases, count_release);
    const auto id = registry.add(std::move(record));
    EXPECT_EQ(releases, 0);
    auto removed = registry.remove(id);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(releases, 0);
    // From here `removed` holds a null handle, so destroying it must not count as a release.
    ModModule moved = std::move(removed->module);
    removed.reset();
    EXPECT_EQ(releases, 0);
    moved.reset();
    EXPECT_EQ(releases, 1);
    // The first reset cleared the handle, so a second does nothing.
    moved.reset();
    EXPECT_EQ(releases, 1);
}

TEST(ModRegistry, FindsModsByNameIgnoringLetterCaseAndListsTheirState) {
    ModRegistry registry;
    const auto first = registry.add(mod_named("Ticker"));
    registry.add(mod_named("ticker"));
    registry.change(first, [](ModRecord& mod) {
        mod.ticks.push_back({note, nullptr});
        mod.commands.push_back({"go", answer, nullptr});
        mod.capture_input = true;
    });
    // Both names match when case is ignored; the one added first wins.
    EXPECT_EQ(registry.id_named("TICKER"), first);
    // The beginning of a name is not a match.
    EXPECT_FALSE(registry.id_named("tick").has_value());
    const auto states = registry.states();
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].name, "Ticker");
    EXPECT_EQ(states[0].ticks, 1u);
    EXPECT_EQ(states[0].commands, std::vector<std::string>{"go"});
    EXPECT_TRUE(states[0].capture_input);
    EXPECT_EQ(states[1].ticks, 0u);
}

// A stopped mod stays listed (with why), but nothing of it is called any
// more, and what it held is handed back once.
TEST(ModRegistry, StopsAModOnceAndCallsNothingOfItAfterwards) {
    ModRegistry registry;
    const auto kept = registry.add(mod_named("kept"));
    const auto faulty = registry.add(mod_named("faulty"));
    for (const auto id : {kept, faulty}) {
        registry.change(id, [](ModRecord& mod) {
            mod.ticks.push_back({note, nullptr});
            mod.script_starts.push_back({agree, nullptr});
            mod.commands.push_back({"go", answer, nullptr});
        });
    }
    registry.change(faulty, [](ModRecord& mod) {
        mod.capture_input = true;
        mod.bare_content = true;
    });
    // Also fills the cache, so the shorter list further down shows that stop() dropped it.
    EXPECT_EQ(registry.tick_callbacks()->size(), 2u);

    const auto stopped = registry.stop(faulty, "its tick callback faulted: access violation");
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(stopped->name, "faulty");
    EXPECT_TRUE(stopped->capture_input);
    EXPECT_FALSE(stopped->want_text);
    EXPECT_TRUE(stopped->bare_content);
    // The second stop gives nothing, so the flags cannot be handed back twice, and the first
    // reason stays.
    EXPECT_FALSE(registry.stop(faulty, "again").has_value());
    // An id that was never given out.
    EXPECT_FALSE(registry.stop(faulty + 100, "not loaded").has_value());

    const auto ticks = registry.tick_callbacks();
    ASSERT_EQ(ticks->size(), 1u);
    EXPECT_EQ(ticks->front().mod_id, kept);
    ASSERT_EQ(registry.script_start_callbacks().size(), 1u);
    EXPECT_EQ(registry.script_start_callbacks().front().mod_id, kept);
    // Its command is still its own, answered with why it no longer runs.
    registry.remove(kept);
    // With "kept" still loaded, the lookup would have found its "go" first, as it was added
    // earlier.
    const auto command = registry.command("go");
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->mod_name, "faulty");
    EXPECT_EQ(command->stopped, "its tick callback faulted: access violation");
    const auto states = registry.states();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].stopped, "its tick callback faulted: access violation");
    // stop() cleared the flag in the record as well as reporting it.
    EXPECT_FALSE(states[0].capture_input);
    EXPECT_FALSE(registry.any_asks_for_bare_content());
}

// The tick's list is made once and handed out again until the mods change.
TEST(ModRegistry, MakesTheTicksListAgainOnlyAfterAChange) {
    ModRegistry registry;
    const auto id = registry.add(mod_named("ticker"));
    registry.change(id, [](ModRecord& mod) { mod.ticks.push_back({note, nullptr}); });
    const auto first = registry.tick_callbacks();
    // Compares the shared pointers: the very same list, not an equal one.
    EXPECT_EQ(registry.tick_callbacks(), first);
    registry.change(id, [](ModRecord& mod) { mod.ticks.push_back({note, nullptr}); });
    const auto changed = registry.tick_callbacks();
    // `first` is still held, so the new list cannot happen to get the old one's address.
    EXPECT_NE(changed, first);
    EXPECT_EQ(changed->size(), 2u);
    EXPECT_EQ(first->size(), 1u);  // a tick still running over the old list keeps it whole
    // Adding a mod drops the list even though this one has no ticks, so the rebuilt list has equal
    // contents but is another object.
    registry.add(mod_named("other"));
    EXPECT_NE(registry.tick_callbacks(), changed);
}

}  // namespace
}  // namespace zelk::host::mods
