// Calls into mods in this process: the order and current mod of each call,
// the registry lock left free while a mod runs, and what happens when a
// callback faults (the mod is stopped, the others go on) or throws (caught
// where it left the mod, logged once, the mod goes on). The "mods" here are
// functions of this program, their faults those of guard_faults.S.
#include "guard_faults.h"
#include "runtime/mods/api_table.h"
#include "runtime/mods/mod_calls.h"
#include "runtime/mods/mod_registry.h"
#include "vesk/gpu/overlay_content.h"
#include "zelk/host_log/host_log.h"
#include "zelk/testing/host_log_text.h"
#include "zelk/testing/temporary_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <fmt/format.h>

#include <algorithm>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zelk::host::mods {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The shared log of callback calls that note appends to. It outlives each test, so a test that
// compares it first empties it, in its body or through the fixture's SetUp.
std::vector<std::string> calls;

// A record with a name, a data folder and a module, but no callbacks yet. The tests add those
// through the registry's change once the record has an id, or hand them straight to a record taken
// out again.
ModRecord mod_named(std::string name) {
    ModRecord record;
    record.name = std::move(name);
    record.data_folder = "C:\\data\\" + record.name;
    // This program stands in for the mod's DLL; nothing frees it.
    record.module = ModModule(::GetModuleHandleW(nullptr), nullptr);
    return record;
}

// Serves as both tick and unload callback. The context must be a C string that is still alive when
// the callback runs. A call made with no current mod would show as "current=999" and so fail any
// comparison with a real id.
void note(void* context) {
    calls.push_back(std::string(static_cast<const char*>(context)) + " current=" +
                    std::to_string(current_mod().value_or(999)));
}

// Where a fault of this program reads in the log.
std::string in_this_program(const char* label) {
    // The offset is the label's address less the address this program was loaded at, so the text
    // holds wherever that is. With the program at 0x140000000 and the label at 0x140001a2b it
    // reads zelk_host_mod_api_tests.exe+0x1a2b.
    return fmt::format("zelk_host_mod_api_tests.exe+{:#x}", reinterpret_cast<std::uintptr_t>(label) -
                                                                 reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr)));
}

// The fault text that the expectations below put after their own prefixes. The label marks the
// place the log is expected to name, and the address is worked out when the program starts.
const std::string null_write_fault =
    "access violation (0xc0000005) at " + in_this_program(guard_fault_write_null_at);

TEST(ModCalls, RunTicksInLoadOrderThenRegistrationOrderWithEachModCurrent) {
    calls.clear();
    auto& registry = mod_registry();
    const auto a = registry.add(mod_named("tick-a"));
    const auto b = registry.add(mod_named("tick-b"));
    // The registry keeps only the pointers, and the lambdas below capture nothing, so these must
    // be static to be named there.
    static char a1[] = "a1", a2[] = "a2", b1[] = "b1";
    // The later mod registers first, so that an order by time of registration would put b1 ahead
    // of a1 and fail the comparison.
    registry.change(b, [](ModRecord& record) { record.ticks.push_back({note, b1}); });
    registry.change(a, [](ModRecord& record) {
        record.ticks.push_back({note, a1});
        record.ticks.push_back({note, a2});
    });
    run_tick_callbacks();
    EXPECT_EQ(calls, (std::vector<std::string>{"a1 current=" + std::to_string(a), "a2 current=" + std::to_string(a),
                                               "b1 current=" + std::to_string(b)}));
    // The current mod is set for the length of a call only; after the run this thread must be back
    // to none.
    EXPECT_FALSE(current_mod().has_value());
    // The registry is shared by the whole process: a record left behind would have its callbacks
    // called in later tests too.
    registry.remove(a);
    registry.remove(b);
}

// A callback that registers another callback, which takes the registry lock:
// it would hang if the lock were held while mods run.
void registers_more(void* context) {
    auto* record_id = static_cast<std::uint32_t*>(context);
    // The added entry has a null context, which note cannot read. It must therefore not be
    // reached: the test runs a single tick and then removes the mod.
    mod_registry().change(*record_id, [](ModRecord& record) { record.ticks.push_back({note, nullptr}); });
}

TEST(ModCalls, NeverHoldTheRegistryLockWhileAModRuns) {
    // Static because the lambda below captures nothing and the callback gets this variable's
    // address as its context.
    static std::uint32_t id = mod_registry().add(mod_named("reentrant"));
    mod_registry().change(id, [](ModRecord& record) { record.ticks.push_back({registers_more, &id}); });
    std::thread ticker(run_tick_callbacks);
    // A registry lock held during the callback would show here as a join that does not return. The
    // join also makes the ticker's registration visible to the count that follows.
    ticker.join();
    std::size_t ticks = 0;
    mod_registry().change(id, [&](ModRecord& record) { ticks = record.ticks.size(); });
    // One entry from the test and one that registers_more added, so the callback ran exactly once
    // and its change reached the live record, not a copy.
    EXPECT_EQ(ticks, 2u);
    mod_registry().remove(id);
}

// This and refuse count their calls through the context, so a test can tell a callback that was
// asked from one that was passed over.
bool agree(std::uint32_t, void* context) {
    ++*static_cast<int*>(context);
    return true;
}
bool refuse(std::uint32_t, void* context) {
    ++*static_cast<int*>(context);
    return false;
}

TEST(ModCalls, CallEveryScriptStartCallbackAndAgreeOnlyWhenAllDo) {
    int called = 0;
    const auto a = mod_registry().add(mod_named("starts-a"));
    const auto b = mod_registry().add(mod_named("starts-b"));
    // The refusing mod is loaded first: if the run ended at the first refusal, called would stay
    // at 1 and the check for 2 would fail.
    mod_registry().change(a, [&](ModRecord& record) { record.script_starts.push_back({refuse, &called}); });
    mod_registry().change(b, [&](ModRecord& record) { record.script_starts.push_back({agree, &called}); });
    EXPECT_FALSE(run_script_start_callbacks(0x1234));
    EXPECT_EQ(called, 2);
    mod_registry().remove(a);
    // With the refuser gone, the one callback left agrees, so the earlier refusal has left nothing
    // behind that affects later scripts.
    EXPECT_TRUE(run_script_start_callbacks(0x1234));
    mod_registry().remove(b);
}

// Uses the reply lines without a null check, so it may only be called as a command; outside one
// the pointer is null.
void answer(const char* arguments, void*) {
    command_reply_lines()->push_back(std::string("got ") + arguments);
    command_reply_lines()->push_back("done");
}

TEST(ModCalls, CollectTheRepliesOfACommandAndOnlyThere) {
    const auto id = mod_registry().add(mod_named("commands"));
    mod_registry().change(id, [](ModRecord& record) { record.commands.push_back({"greet", answer, nullptr}); });
    const auto result = run_mod_command("greet", "a b");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->lines, (std::vector<std::string>{"got a b", "done"}));
    EXPECT_FALSE(result->failure.has_value());
    // An unknown word gives an empty optional, which differs from a command that ran and replied
    // nothing: that one gives a result with no lines.
    EXPECT_FALSE(run_mod_command("nobody", "").has_value());
    EXPECT_EQ(command_reply_lines(), nullptr);
    mod_registry().remove(id);
}

// While a mod's larp_mod_main runs (on the host thread), the game thread
// must not call into it yet.
TEST(ModCalls, ReachNoModWhoseEntryStillRuns) {
    int called = 0;
    auto record = mod_named("starting");
    // Set before the record is added, so that the mod is at no time in the registry looking ready
    // to be called.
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
    // The mod's refuse is not asked, so nothing refuses and the script may start; called staying
    // at 0 confirms it.
    EXPECT_TRUE(run_script_start_callbacks(1));
    // A command of a mod still in its entry is treated as a word nobody registered. This differs
    // from a stopped mod, whose command still gives a result, with a failure in it.
    EXPECT_FALSE(run_mod_command("early", "").has_value());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(called, 0);

    // Clearing the flag is enough: the callbacks registered while it was set are still in the
    // record, and each kind is reached from here on.
    mod_registry().change(id, [](ModRecord& mod) { mod.in_entry = false; });
    run_tick_callbacks();
    EXPECT_FALSE(run_script_start_callbacks(1));
    EXPECT_TRUE(run_mod_command("early", "").has_value());
    EXPECT_EQ(calls.size(), 1u);
    mod_registry().remove(id);
}

// Mods of one case, added in order and taken out again at its end; the host
// log goes to a file of the case.
class ModsThatMisbehave : public ::testing::Test {
protected:
    void SetUp() override {
        // Opened before any mod is added, so that every ERROR line of the case lands in this file.
        // If it fails, the assertion in SetUp keeps the test body from running.
        ASSERT_TRUE(host_log::open_log_file(folder_.path() / L"zelk-host.log"));
        calls.clear();
    }
    void TearDown() override {
        // A test may have taken some of these ids out already, so this relies on remove accepting
        // an id that is no longer registered.
        for (const auto id : ids_) mod_registry().remove(id);
    }

    // Keeps the id for TearDown. Mods added with this need no removal by the test itself, even
    // when an assertion ends it early.
    std::uint32_t add(const std::string& name) {
        ids_.push_back(mod_registry().add(mod_named(name)));
        return ids_.back();
    }
    template <typename Change>
    void change(std::uint32_t id, Change&& change) {
        mod_registry().change(id, std::forward<Change>(change));
    }
    // Reads the log back from the file on each call, in the order written. Lines of other levels
    // are dropped, so they do not disturb the counts and comparisons.
    std::vector<std::string> errors() const {
        std::vector<std::string> lines;
        for (auto& line : zelk::testing::host_log_messages(folder_.path() / L"zelk-host.log"))
            if (line.starts_with("ERROR")) lines.push_back(line);
        return lines;
    }
    // Three outcomes: an empty optional for a mod that still runs, the reason for one that was
    // stopped, and "(not loaded)" when the registry has no record of that id.
    std::optional<std::string> stopped(std::uint32_t id) const {
        for (const auto& state : mod_registry().states())
            if (state.id == id) return state.stopped;
        return "(not loaded)";
    }

    zelk::testing::TemporaryFolder folder_;
    std::vector<std::uint32_t> ids_;
};

// Arrays rather than string literals because a context is a void pointer to non-const data, and at
// namespace scope so that lambdas without captures can name them.
char first[] = "first", before[] = "before", after[] = "after", second[] = "second", last[] = "last";

TEST_F(ModsThatMisbehave, AFaultingTickStopsOnlyItsModOnceAndTheOthersTickOn) {
    const auto a = add("a");
    const auto faulty = add("faulty");
    const auto also_faulty = add("also_faulty");
    const auto z = add("z");
    change(a, [](ModRecord& mod) { mod.ticks.push_back({note, first}); });
    // The fault sits between two harmless callbacks: the one before it runs in the first tick, the
    // one after it must not run at all.
    change(faulty, [](ModRecord& mod) {
        mod.ticks.push_back({note, before});
        mod.ticks.push_back({guard_fault_write_null, nullptr});
        mod.ticks.push_back({note, after});
    });
    // A second faulting mod right behind the first shows that the run goes on after a fault and
    // can handle another in the same tick.
    change(also_faulty, [](ModRecord& mod) { mod.ticks.push_back({guard_fault_divide_by_zero, nullptr}); });
    change(z, [](ModRecord& mod) { mod.ticks.push_back({note, last}); });

    for (int tick = 0; tick < 3; ++tick) run_tick_callbacks();
    const auto current = [](std::uint32_t id) { return " current=" + std::to_string(id); };
    // Seven calls in three ticks: first, before and last in the first tick, then only first and
    // last in each of the other two, as both faulty mods are stopped by then.
    EXPECT_EQ(calls, (std::vector<std::string>{"first" + current(a), "before" + current(faulty), "last" + current(z),
                                               "first" + current(a), "last" + current(z), "first" + current(a),
                                               "last" + current(z)}));
    EXPECT_FALSE(current_mod().has_value());
    // Both faults of the same tick stop their mods; each is told once.
    const std::string divide_fault =
        "divide by zero (0xc0000094) at " + in_this_program(guard_fault_divide_by_zero_at);
    EXPECT_THAT(errors(), ElementsAre("ERROR zelk_host::mods: mods: faulty stopped: its tick callback faulted: " +
                                          null_write_fault,
                                      "ERROR zelk_host::mods: mods: also_faulty stopped: its tick callback faulted: " +
                                          divide_fault));
    EXPECT_EQ(stopped(faulty), "its tick callback faulted: " + null_write_fault);
    EXPECT_EQ(stopped(also_faulty), "its tick callback faulted: " + divide_fault);
    EXPECT_EQ(stopped(a), std::nullopt);
}

// Replies before it faults, so the test can see that lines gathered up to the fault are kept in
// the result.
void replies_then_faults(const char*, void*) {
    command_reply_lines()->push_back("about to fault");
    guard_fault_write_null(nullptr);
}

TEST_F(ModsThatMisbehave, AFaultingCommandAnswersWithTheFaultAndItsModAnswersStoppedAfterwards) {
    const auto id = add("commander");
    change(id, [](ModRecord& mod) {
        mod.commands.push_back({"boom", replies_then_faults, nullptr});
        // A tick that works, there to show that a fault in a command silences the mod's other
        // kinds of callback as well.
        mod.ticks.push_back({note, first});
    });
    const auto faulted = run_mod_command("boom", "");
    ASSERT_TRUE(faulted.has_value());
    EXPECT_EQ(faulted->lines, std::vector<std::string>{"about to fault"});
    EXPECT_EQ(faulted->failure, "mod commander stopped: its command callback faulted: " + null_write_fault);
    // The word is still known although its mod is stopped, so the user gets the reason and not "no
    // such command". The text now says "is stopped", and there are no lines because the callback
    // is not called again.
    const auto again = run_mod_command("boom", "");
    ASSERT_TRUE(again.has_value());
    EXPECT_THAT(again->lines, IsEmpty());
    EXPECT_EQ(again->failure, "mod commander is stopped: its command callback faulted: " + null_write_fault);
    // The reply pointer must be reset even though the callback left through a fault and did not
    // return.
    EXPECT_EQ(command_reply_lines(), nullptr);
    run_tick_callbacks();
    EXPECT_THAT(calls, IsEmpty());
    EXPECT_EQ(errors().size(), 1u);
}

// The return is never reached. It says false so that the value a working callback would give here
// is a refusal, which a fault must not be taken for.
bool faulting_start(std::uint32_t, void*) {
    guard_fault_write_null(nullptr);
    return false;
}

// A callback that faults gives no answer: the script starts unless another
// mod refuses it, and a refusal is kept whatever comes after it.
TEST_F(ModsThatMisbehave, AFaultingScriptStartCallbackGivesNoAnswerAndKeepsTheOthersRefusals) {
    int called = 0;
    const auto refuser = add("refuser");
    const auto faulty = add("faulty");
    change(refuser, [&](ModRecord& mod) { mod.script_starts.push_back({refuse, &called}); });
    change(faulty, [](ModRecord& mod) { mod.script_starts.push_back({faulting_start, nullptr}); });
    // The refuser is asked first and the fault comes after it; the false must survive the fault.
    EXPECT_FALSE(run_script_start_callbacks(0x1234));
    EXPECT_EQ(called, 1);
    EXPECT_EQ(stopped(faulty), "its script-start callback faulted: " + null_write_fault);
    // Only the refuser is asked now, which brings called to 2; the faulty mod is stopped.
    EXPECT_FALSE(run_script_start_callbacks(0x1234));
    mod_registry().remove(refuser);
    // The one mod left with a script-start callback is the stopped one. It is not asked and does
    // not count as a refusal, so the script may start and called stays at 2.
    EXPECT_TRUE(run_script_start_callbacks(0x1234));
    EXPECT_EQ(called, 2);
}

void throws_out_of_bullets(void*) { throw std::runtime_error("out of bullets"); }
// Something with no what() to log, so the catch must handle more than std::exception.
void throws_a_number(void*) { throw 42; }
void replies_then_throws(const char*, void*) {
    command_reply_lines()->push_back("about to throw");
    throw std::logic_error("no such teleport");
}
bool throwing_start(std::uint32_t, void*) { throw std::runtime_error("no scripts today"); }

// A throw leaves only the callback that threw: every other callback runs,
// the mod keeps running, and each mod and kind of callback is logged once.
TEST_F(ModsThatMisbehave, AThrowingCallbackIsCaughtWhereItLeftTheModAndLoggedOnce) {
    int called = 0;
    const auto thrower = add("thrower");
    const auto refuser = add("refuser");
    // The note stands between two throwing ticks, so its three calls show that a throw ends
    // neither the mod's remaining callbacks nor its later ticks.
    change(thrower, [](ModRecord& mod) {
        mod.ticks.push_back({throws_out_of_bullets, nullptr});
        mod.ticks.push_back({note, after});
        mod.ticks.push_back({throws_a_number, nullptr});
        mod.commands.push_back({"teleport", replies_then_throws, nullptr});
        mod.script_starts.push_back({throwing_start, nullptr});
    });
    change(refuser, [&](ModRecord& mod) {
        mod.ticks.push_back({note, second});
        mod.script_starts.push_back({refuse, &called});
    });
    // Six throws come out of these three ticks, two in each, yet one line is expected: the number
    // thrown is the same mod and kind of callback as the runtime_error before it, so it is not
    // logged.
    for (int tick = 0; tick < 3; ++tick) run_tick_callbacks();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "after current=" + std::to_string(thrower)), 3);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "second current=" + std::to_string(refuser)), 3);

    // The refusal after the throwing callback stands.
    EXPECT_FALSE(run_script_start_callbacks(0x1234));
    EXPECT_EQ(called, 1);
    // The failure is handed to the caller on both calls, while the log gets one line for the two.
    // Logging once must not hide the error from whoever typed the command.
    for (int call = 0; call < 2; ++call) {
        const auto result = run_mod_command("teleport", "home");
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->lines, std::vector<std::string>{"about to throw"});
        EXPECT_EQ(result->failure, "thrower threw from its command callback: no such teleport");
    }
    EXPECT_EQ(stopped(thrower), std::nullopt);
    // One line for each kind of callback, in the order in which each kind first threw: tick,
    // script start, command.
    EXPECT_THAT(errors(), ElementsAre("ERROR zelk_host::mods: mods: thrower threw from its tick callback: out of bullets",
                                      "ERROR zelk_host::mods: mods: thrower threw from its script-start callback: no "
                                      "scripts today",
                                      "ERROR zelk_host::mods: mods: thrower threw from its command callback: no such "
                                      "teleport"));
}

TEST_F(ModsThatMisbehave, AThrowOfSomethingThatIsNoStdExceptionIsCaughtToo) {
    const auto thrower = add("thrower");
    change(thrower, [](ModRecord& mod) {
        // Here the number is thrown first, so it is the throw that gets logged, with a fixed text
        // in place of a message.
        mod.ticks.push_back({throws_a_number, nullptr});
        mod.ticks.push_back({note, after});
    });
    run_tick_callbacks();
    EXPECT_EQ(calls, std::vector<std::string>{"after current=" + std::to_string(thrower)});
    EXPECT_THAT(errors(), ElementsAre("ERROR zelk_host::mods: mods: thrower threw from its tick callback: an exception "
                                      "that is no std::exception"));
}

// An MSVC-built mod's C++ exception, as its runtime raises it: nothing in
// this process can catch it as C++, so it is a fault of the mod's. The line
// names where it was raised and where in the mod it came from.
void throws_as_msvc_does(void*) {
    const ULONG_PTR information[3] = {0x19930520, 0, 0};
    ::RaiseException(0xE06D7363, EXCEPTION_NONCONTINUABLE, 3, information);
}

TEST_F(ModsThatMisbehave, AForeignCxxExceptionStopsTheMod) {
    const auto foreign = add("foreign");
    change(foreign, [](ModRecord& mod) {
        mod.ticks.push_back({throws_as_msvc_does, nullptr});
        mod.ticks.push_back({note, after});
    });
    run_tick_callbacks();
    // The second run shows that the mod stays stopped: neither callback is called again, so the
    // log still has a single line.
    run_tick_callbacks();
    EXPECT_THAT(calls, IsEmpty());
    const auto lines = errors();
    ASSERT_EQ(lines.size(), 1u);
    // A pattern and not a fixed text, because the offset inside kernelbase.dll, where
    // RaiseException raises it, differs between Windows versions.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(ERROR zelk_host::mods: mods: foreign stopped: its tick )"
                                                      R"(callback faulted: fault \(0xe06d7363\) at kernelbase\.dll)"
                                                      R"(\+0x[0-9a-f]+ from zelk_host_mod_api_tests\.exe\+0x[0-9a-f]+)")))
        << lines[0];
}

// Takes its id from the current mod without checking it, so it relies on call_mod_main making the
// mod current before the entry runs.
void entry_registers_then_faults(const LarpModApi*) {
    const auto id = current_mod();
    mod_registry().change(*id, [](ModRecord& mod) { mod.ticks.push_back({note, first}); });
    guard_fault_write_null(nullptr);
}
void faulting_unload(void*) { guard_fault_write_null(nullptr); }

TEST_F(ModsThatMisbehave, AFaultingEntryLeavesNoModAndAFaultingUnloadKeepsTheDll) {
    const auto entering = add("entering");
    EXPECT_FALSE(call_mod_main(entering, entry_registers_then_faults, nullptr));
    // A fault in the entry removes the record altogether, where a fault in a later callback keeps
    // it with a reason. The tick registered just before the fault goes with it.
    EXPECT_EQ(stopped(entering), "(not loaded)");
    run_tick_callbacks();
    EXPECT_THAT(calls, IsEmpty());

    const auto unloading = add("unloading");
    change(unloading, [](ModRecord& mod) {
        mod.unloads.push_back({faulting_unload, nullptr});
        mod.unloads.push_back({note, after});
    });
    // Unload callbacks run on a record that has already left the registry, so the test holds it
    // itself and can alter it for the second half.
    auto record = mod_registry().remove(unloading);
    ASSERT_TRUE(record.has_value());
    EXPECT_FALSE(run_unload_callbacks(*record));
    EXPECT_THAT(calls, IsEmpty());
    // A stopped mod's unload callbacks are not called at all.
    record->stopped = "its tick callback faulted";
    // The faulting callback is replaced by a harmless one, so the false that follows can only come
    // from the record being marked stopped, and an empty calls shows note was skipped.
    record->unloads = {{note, after}};
    EXPECT_FALSE(run_unload_callbacks(*record));
    EXPECT_THAT(calls, IsEmpty());
    // Two lines for three attempts: the unload of the mod already marked stopped logs nothing.
    EXPECT_THAT(errors(),
                ElementsAre("ERROR zelk_host::mods: mods: entering not loaded: its larp_mod_main faulted: " + null_write_fault,
                            "ERROR zelk_host::mods: mods: unloading stopped: its unload callback faulted: " +
                                null_write_fault));
}

// The overlay shows that the mod was stopped, and nothing else of its:
// its panel and notice go, another mod's stay.
TEST_F(ModsThatMisbehave, AStoppedModsPanelAndNoticesGoAndANoticeSaysItStopped) {
    auto& overlay = vesk::gpu::overlay_content();
    const auto shower = add("shower");
    const auto other = add("other");
    const LarpTextPart parts[] = {{"a row", 0, 0, 0, 0, 0, {0, 0}}};
    const LarpPanelRow row = {parts, 1, 0, 0, 0, 0, 0, 0, {0}};
    {
        // The API calls carry no mod id; the panel and the notice belong to whichever mod is
        // current, so each mod's calls need a scope of their own.
        CurrentModScope current(shower);
        ASSERT_TRUE(mod_api_table()->set_panel(0, 40, &row, 1));
        mod_api_table()->notify("shower's own notice", 60000);
    }
    {
        CurrentModScope current(other);
        ASSERT_TRUE(mod_api_table()->set_panel(1, 40, &row, 1));
        mod_api_table()->notify("other's notice", 60000);
    }
    change(shower, [](ModRecord& mod) { mod.ticks.push_back({guard_fault_write_null, nullptr}); });
    run_tick_callbacks();
    std::vector<std::string> notices;
    // Each notice is flattened to "mod: text", so one comparison checks both the words and the mod
    // they are shown for.
    for (const auto& notice : overlay.notices(std::chrono::steady_clock::now()))
        notices.push_back(notice.mod_name + ": " + notice.text);
    EXPECT_THAT(notices, Contains("other: other's notice"));
    EXPECT_THAT(notices, Contains("shower: stopped: its tick callback faulted (see the host log)"));
    EXPECT_THAT(notices, ::testing::Not(Contains("shower: shower's own notice")));
    EXPECT_FALSE(overlay.panel(0).has_value());
    EXPECT_TRUE(overlay.panel(1).has_value());
    // The overlay is shared by the process, so the panel of the mod that went on is taken down
    // here.
    mod_api_table()->clear_panel(1);
}

}  // namespace
}  // namespace zelk::host::mods
