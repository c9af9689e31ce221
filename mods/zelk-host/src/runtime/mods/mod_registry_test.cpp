/*
 * Checks the mod list (ids, name lookup, texts that stay in place, module ownership) and the
 * functions that call into mods. Tests of the list alone build a local ModRegistry. Those that go
 * through run_tick_callbacks, run_script_start_callbacks or run_mod_command add their mods to the
 * shared mod_registry() instead, and remove them at the end so that later tests do not find them.
 * The callbacks report through the shared calls list, through a counter passed as their context,
 * or through the command's reply lines.
 */
#include "runtime/mods/mod_calls.h"
#include "runtime/mods/mod_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace zelk::host::mods {
namespace {

// Filled by note and kept between tests, so a test that reads it clears it first.
std::vector<std::string> calls;

// The folder text is built from record.name, because name has been moved from by then.
ModRecord mod_named(std::string name) {
    ModRecord record;
    record.name = std::move(name);
    record.data_folder = "C:\\data\\" + record.name;
    return record;
}

// The context must be a zero-terminated text. 999 stands for no current mod, so a callback run
// outside a CurrentModScope shows up as a wrong line, not as a crash.
void note(void* context) { calls.push_back(std::string(static_cast<const char*>(context)) + " current=" +
                                           std::to_string(current_mod().value_or(999))); }

TEST(ModRegistry, GivesIdsThatAreNeverReused) {
    ModRegistry registry;
    const auto first = registry.add(mod_named("a"));
    const auto second = registry.add(mod_named("b"));
    EXPECT_NE(first, second);
    EXPECT_TRUE(registry.remove(first).has_value());
    // A second removal finds nothing and says so with an empty optional.
    EXPECT_FALSE(registry.remove(first).has_value());
    // Added after a removal, so an id taken from the list's size or from a freed place would
    // collide with an earlier one here.
    const auto third = registry.add(mod_named("c"));
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    EXPECT_EQ(registry.ids(), (std::vector<std::uint32_t>{second, third}));
}

TEST(ModRegistry, KeepsDataFolderTextsInPlaceWhileOtherModsComeAndGo) {
    ModRegistry registry;
    const auto kept = registry.add(mod_named("kept"));
    const char* folder = registry.data_folder_of(kept);
    // Enough additions to make the registry's vector move its elements. Only the pointers to the
    // records move, not the records, so the folder text keeps its address.
    for (int i = 0; i < 100; ++i) registry.add(mod_named("other" + std::to_string(i)));
    // Ids count up by one, so this is other0, the mod added right after the kept one.
    registry.remove(kept + 1);
    // Compares the two addresses, not the characters; the next line checks the text.
    EXPECT_EQ(registry.data_folder_of(kept), folder);
    EXPECT_STREQ(folder, "C:\\data\\kept");
    EXPECT_EQ(registry.data_folder_of(kept + 1), nullptr);
}

TEST(ModCalls, RunTicksInLoadOrderThenRegistrationOrderWithEachModCurrent) {
    calls.clear();
    auto& registry = mod_registry();
    const auto a = registry.add(mod_named("tick-a"));
    const auto b = registry.add(mod_named("tick-b"));
    // Writable arrays, because a context is a plain void* and a string literal would not convert
    // to it.
    static char a1[] = "a1", a2[] = "a2", b1[] = "b1";
    // The mod loaded second registers first, so the expected order can only come from load order
    // and not from the time of registration.
    registry.change(b, [](ModRecord& record) { record.ticks.push_back({note, b1}); });
    registry.change(a, [](ModRecord& record) {
        record.ticks.push_back({note, a1});
        record.ticks.push_back({note, a2});
    });
    run_tick_callbacks();
    EXPECT_EQ(calls, (std::vector<std::string>{"a1 current=" + std::to_string(a), "a2 current=" + std::to_string(a),
                                               "b1 current=" + std::to_string(b)}));
    // The scope around each callback has put back the earlier state, which on this thread was no
    // mod.
    EXPECT_FALSE(current_mod().has_value());
    registry.remove(a);
    registry.remove(b);
}

// A callback that registers another callback, which takes the registry lock:
// it would hang if the lock were held while mods run.
void registers_more(void* context) {
    auto* record_id = static_cast<std::uint32_t*>(context);
    // The null context is never read: the tick under way goes through a copy of the list made
    // before this addition, and the test runs only one tick.
    mod_registry().change(*record_id, [](ModRecord& record) { record.ticks.push_back({note, nullptr}); });
}

TEST(ModCalls, NeverHoldTheRegistryLockWhileAModRuns) {
    // Static, so that the lambda below can use it without a capture and its address can serve as
    // the context.
    static std::uint32_t id = mod_registry().add(mod_named("reentrant"));
    mod_registry().change(id, [](ModRecord& record) { record.ticks.push_back({registers_more, &id}); });
    std::thread ticker(run_tick_callbacks);
    ticker.join();
    std::size_t ticks = 0;
    mod_registry().change(id, [&](ModRecord& record) { ticks = record.ticks.size(); });
    // One from the test and one added by the callback during the single tick.
    EXPECT_EQ(ticks, 2u);
    mod_registry().remove(id);
}

bool agree(std::uint32_t, void* context) {
    ++*static_cast<int*>(context);
    return true;
}
bool refuse(std::uint32_t, void* context) {
    ++*static_cast<int*>(context);
    return false;
}

// The refusing mod is loaded first. Stopping at the first refusal would leave the counter at 1, so
// the 2 shows that the later mod was still asked.
TEST(ModCalls, CallEveryScriptStartCallbackAndAgreeOnlyWhenAllDo) {
    int called = 0;
    const auto a = mod_registry().add(mod_named("starts-a"));
    const auto b = mod_registry().add(mod_named("starts-b"));
    mod_registry().change(a, [&](ModRecord& record) { record.script_starts.push_back({refuse, &called}); });
    mod_registry().change(b, [&](ModRecord& record) { record.script_starts.push_back({agree, &called}); });
    EXPECT_FALSE(run_script_start_callbacks(0x1234));
    EXPECT_EQ(called, 2);
    mod_registry().remove(a);
    // With the refusing mod gone, only agree is left and the answer turns to true.
    EXPECT_TRUE(run_script_start_callbacks(0x1234));
    mod_registry().remove(b);
}

// Works only while run_mod_command is calling it: outside a command command_reply_lines() is null,
// as the test below checks.
void answer(const char* arguments, void*) {
    command_reply_lines()->push_back(std::string("got ") + arguments);
    command_reply_lines()->push_back("done");
}

TEST(ModCalls, CollectTheRepliesOfACommandAndOnlyThere) {
    const auto id = mod_registry().add(mod_named("commands"));
    mod_registry().change(id, [](ModRecord& record) { record.commands.push_back({"greet", answer, nullptr}); });
    EXPECT_EQ(run_mod_command("greet", "a b"), (std::vector<std::string>{"got a b", "done"}));
    // An empty optional means that no mod has this command, which differs from a command that ran
    // and gave no lines.
    EXPECT_EQ(run_mod_command("nobody", ""), std::nullopt);
    EXPECT_EQ(command_reply_lines(), nullptr);
    mod_registry().remove(id);
}

// While a mod's larp_mod_main runs (on the host thread), the game thread
// must not call into it yet.
TEST(ModCalls, ReachNoModWhoseEntryStillRuns) {
    int called = 0;
    auto record = mod_named("starting");
    // Set before the record is added, so it is never in the registry without the flag.
    record.in_entry = true;
    const auto id = mod_registry().add(std::move(record));
    static char context[] = "starting";
    mod_registry().change(id, [&](ModRecord& mod) {
        mod.ticks.push_back({note, context});
        mod.script_starts.push_back({refuse, &called});
        mod.commands.push_back({"early", answer, nullptr});
    });
    calls.clear();
    run_tick_callbacks();
    // True although the mod would refuse: a mod still in its entry is not asked, and with nobody
    // asked nobody refuses.
    EXPECT_TRUE(run_script_start_callbacks(1));
    EXPECT_EQ(run_mod_command("early", ""), std::nullopt);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(called, 0);

    // The same registrations take effect as soon as the flag is cleared; nothing has to be
    // registered again.
    mod_registry().change(id, [](ModRecord& mod) { mod.in_entry = false; });
    run_tick_callbacks();
    EXPECT_FALSE(run_script_start_callbacks(1));
    EXPECT_TRUE(run_mod_command("early", "").has_value());
    EXPECT_EQ(calls.size(), 1u);
    mod_registry().remove(id);
}

int releases = 0;
// The counter's own address serves as the handle, which lets the callback check that it gets back
// what ModModule was given.
void count_release(void* handle) {
    EXPECT_EQ(handle, &releases);
    ++releases;
}

// Follows one handle from the local record into the registry, out through remove and into moved.
// Each move empties its source, so destroying the sources releases nothing and the count stays 0
// until moved.reset().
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
    ModModule moved = std::move(removed->module);
    removed.reset();
    EXPECT_EQ(releases, 0);
    moved.reset();
    EXPECT_EQ(releases, 1);
    // The first reset cleared the handle, so this one has nothing to release.
    moved.reset();
    EXPECT_EQ(releases, 1);
}

TEST(ModRegistry, FindsModsByNameIgnoringLetterCaseAndListsTheirState) {
    ModRegistry registry;
    const auto first = registry.add(mod_named("Ticker"));
    // Same name but for the case of a letter: both are kept, and a lookup gives the one loaded
    // first.
    registry.add(mod_named("ticker"));
    registry.change(first, [](ModRecord& mod) {
        mod.ticks.push_back({note, nullptr});
        mod.commands.push_back({"go", answer, nullptr});
        mod.capture_input = true;
    });
    EXPECT_EQ(registry.id_named("TICKER"), first);
    // The whole name has to match; a beginning of it is not enough.
    EXPECT_FALSE(registry.id_named("tick").has_value());
    const auto states = registry.states();
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].name, "Ticker");
    EXPECT_EQ(states[0].ticks, 1u);
    EXPECT_EQ(states[0].commands, std::vector<std::string>{"go"});
    EXPECT_TRUE(states[0].capture_input);
    EXPECT_EQ(states[1].ticks, 0u);
}

}  // namespace
}  // namespace zelk::host::mods
