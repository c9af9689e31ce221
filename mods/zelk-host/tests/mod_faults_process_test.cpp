// Mods that fault or throw, in a real title process: a mod that faults in
// one of its callbacks is stopped and the game goes on, one that throws is
// caught where it left the mod; a crash that nothing handles leaves a record
// in the host log and a minidump beside it that names its culprit; and a
// fault that the called code handles itself stays its own.
#include "title_run.h"

#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/testing/build_layout.h"
#include "zelk/text/path_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <dbghelp.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>
#include <fstream>
#include <regex>
#include <set>
#include <thread>
#include <tuple>

namespace zelk::host::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string startup_script = fmt::format("{:08x}", script_name_hash("startup"));
const std::string main_script = fmt::format("{:08x}", script_name_hash("main"));
const std::string ambient_script = fmt::format("{:08x}", script_name_hash("ambient_population"));

// Where a test mod faults, as "{file}+0x{offset}" with the file it was
// copied in as: it says so itself (fault_address), loaded into this process.
std::string fault_place_of(const wchar_t* mod, std::string_view copied_as = {}) {
    const auto path = zelk::testing::tests_folder() / L"test-mods" / (std::wstring(mod) + L".dll");
    const platform::UniqueModule module(::LoadLibraryW(path.c_str()));
    if (!module) return "(not loaded)";
    using FaultAddress = const void* (*)();
    const auto fault_address =
        reinterpret_cast<FaultAddress>(reinterpret_cast<void*>(::GetProcAddress(module.get(), "fault_address")));
    if (fault_address == nullptr) return "(no fault_address)";
    return fmt::format("{}.dll+{:#x}", copied_as.empty() ? platform::utf8_from_wide(mod) : std::string(copied_as),
                       reinterpret_cast<std::uintptr_t>(fault_address()) - reinterpret_cast<std::uintptr_t>(module.get()));
}

std::size_t count_lines(const std::vector<HostLogLine>& log, std::string_view level, std::string_view begins_with) {
    return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [&](const HostLogLine& line) {
        return line.level == level && line.message.starts_with(begins_with);
    }));
}

std::size_t count_mod_lines(const std::vector<HostLogLine>& log, std::string_view tag, std::string_view text) {
    return count_messages(log, fmt::format("[{}] {}", tag, text));
}

bool message_matches(const HostLogLine& line, const std::string& pattern) {
    return std::regex_match(line.message, std::regex(pattern));
}

// Waits (up to a limit only a hang reaches) until the log holds this many
// lines of that level that begin so.
bool wait_for_lines(RunningTitle& title, std::string_view level, std::string_view begins_with, std::size_t count) {
    const auto enough = [&](const std::vector<HostLogLine>& log) { return count_lines(log, level, begins_with) >= count; };
    return enough(title.wait_for_log(enough, 90s));
}

// The ticker's own count against the title's: "tick N, script update N, 0
// out of step" says the later mods' ticks and the title's updates go on.
std::uint64_t ticker_in_step(RunningTitle& title, const std::string& id) {
    const auto answer = title.ask(id, "ticks");
    std::smatch numbers;
    if (answer.empty() ||
        !std::regex_match(answer[0], numbers, std::regex(R"(control \S+ \| tick (\d+), script update (\d+), 0 out of step)")) ||
        numbers[1] != numbers[2]) {
        ADD_FAILURE() << "the ticker is out of step: " << (answer.empty() ? "(no answer)" : answer[0]);
        return 0;
    }
    return std::stoull(numbers[1]);
}

// A test mod copied into zelk-mods, under its own name or as given.
struct TestMod {
    const wchar_t* built;
    const wchar_t* as = nullptr;
};

// The stand-in title with the sample zelk.dll and these test mods, started
// as a runner starts it; once the host is installed, its scripts run.
class TitleWithMods {
public:
    explicit TitleWithMods(std::initializer_list<TestMod> mods,
                           std::map<std::wstring, std::optional<std::wstring>> environment = {})
        : copied_(copy(mods)), title_(folders_, run(std::move(environment))) {
        EXPECT_TRUE(title_.wait_for_message("host: installed"));
        title_.start_scripts();
    }

    GameFolders& folders() { return folders_; }
    RunningTitle& title() { return title_; }

private:
    bool copy(std::initializer_list<TestMod> mods) {
        for (const auto& mod : mods)
            folders_.add_test_mod(mod.built, folders_.other_mods() / (std::wstring(mod.as ? mod.as : mod.built) + L".dll"));
        return true;
    }
    TitleRun run(std::map<std::wstring, std::optional<std::wstring>> environment) {
        auto started = started_as_runner(folders_);
        for (auto& [name, value] : environment) started.environment[name] = std::move(value);
        return started;
    }

    GameFolders folders_;
    bool copied_;
    RunningTitle title_;
};

TEST(ModFaults, AModWhoseTickFaultsIsStoppedOnceAndTheGameGoesOn) {
    const std::string fault = "access violation (0xc0000005) at " + fault_place_of(L"null_ticker");
    const std::string stopped = "mods: null_ticker stopped: its tick callback faulted: " + fault;
    TitleWithMods game({{L"null_ticker"}, {L"ticker"}});
    auto& title = game.title();
    const auto error = title.wait_for_message("mods: null_ticker stopped");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->level, "ERROR");
    EXPECT_EQ(error->message, stopped);

    // It faults on every tick from its third on, were it called: 30 ticks
    // later it is still the one line.
    const auto first = ticker_in_step(title, "1");
    for (int look = 0; ticker_in_step(title, fmt::format("look-{}", look)) < first + 30; ++look) {
    }
    EXPECT_EQ(count_lines(title.log(), "ERROR", "mods: null_ticker stopped"), 1u);
    EXPECT_THAT(title.ask("2", "list", 4),
                Contains("control 2 | null_ticker: 1 ticks, commands [count], stopped: its tick callback faulted: " + fault));

    // Loaded afresh, it ticks again (and faults again on its third).
    EXPECT_THAT(title.ask("3", "reload null_ticker"), ElementsAre("control 3 ok: mod null_ticker reloaded"));
    ASSERT_TRUE(wait_for_lines(title, "ERROR", stopped, 2));
    const auto result = title.stop();
    EXPECT_EQ(count_mod_lines(result.host_log, "null_ticker", "tick 1"), 2u);
    EXPECT_EQ(count_mod_lines(result.host_log, "null_ticker", "tick 3"), 2u);
    EXPECT_EQ(count_mod_lines(result.host_log, "null_ticker", "tick 4"), 0u);
}

// A stopped mod's own command answers that it is stopped.
TEST(ModFaults, ACommandOfAStoppedModAnswersWhy) {
    TitleWithMods game({{L"null_ticker"}});
    auto& title = game.title();
    ASSERT_TRUE(title.wait_for_message("mods: null_ticker stopped"));
    EXPECT_THAT(title.ask("1", "count"),
                ElementsAre("control 1 error: mod null_ticker is stopped: its tick callback faulted: access violation "
                            "(0xc0000005) at " + fault_place_of(L"null_ticker")));
    title.stop();
}

struct TickFaultCase {
    const char* name;
    // The fault in the guard's form, a regular expression when it starts with ~.
    std::string fault;
};

// Three kinds at once, each mod faulting on its third tick, so the same
// tick stops them all; a mod that probes unmapped memory under its own
// handler on every tick is never stopped. The overflower is loaded again
// and overflows the same game thread's stack again: caught again.
TEST(ModFaults, EachKindOfFaultInATickStopsOnlyItsModAndAStackOverflowIsCaughtAgain) {
    const std::vector<TickFaultCase> cases = {
        {"divider", "divide by zero (0xc0000094) at " + fault_place_of(L"divider")},
        {"foreign_thrower",
         R"(~fault \(0xe06d7363\) at kernelbase\.dll\+0x[0-9a-f]+ from foreign_thrower\.dll\+0x[0-9a-f]+)"},
        {"overflower", R"(~fault \(0xc00000fd\) at overflower\.dll\+0x[0-9a-f]+)"},
    };
    TitleWithMods game({{L"divider"}, {L"foreign_thrower"}, {L"overflower"}, {L"self_prober"}, {L"ticker"}});
    auto& title = game.title();
    for (const auto& fault : cases) {
        const std::string stopped = fmt::format("mods: {} stopped: its tick callback faulted: ", fault.name);
        const auto line = title.wait_for_message(stopped);
        ASSERT_TRUE(line.has_value()) << fault.name;
        if (fault.fault.starts_with("~")) EXPECT_TRUE(message_matches(*line, stopped + fault.fault.substr(1))) << line->message;
        else EXPECT_EQ(line->message, stopped + fault.fault);
    }
    ticker_in_step(title, "1");
    EXPECT_THAT(title.ask("2", "reload overflower"), ElementsAre("control 2 ok: mod overflower reloaded"));
    ASSERT_TRUE(wait_for_lines(title, "ERROR", "mods: overflower stopped", 2));
    ticker_in_step(title, "3");
    const auto result = title.stop();
    EXPECT_EQ(count_mod_lines(result.host_log, "self_prober", "probed: faulted and handled 1"), 3u);
    EXPECT_EQ(count_lines(result.host_log, "ERROR", "mods: self_prober"), 0u);
    EXPECT_EQ(count_mod_lines(result.host_log, "overflower", "tick 3"), 2u);
}

TEST(ModFaults, ACommandThatFaultsAnswersWithTheFaultAndTheQueueGoesOn) {
    const std::string fault = "access violation (0xc0000005) at " + fault_place_of(L"null_commander");
    TitleWithMods game({{L"null_commander"}});
    auto& title = game.title();
    ASSERT_TRUE(title.wait_for_message("mods: first tick"));
    // One write: both are queued and run in the same tick.
    title.send("1 mod boom\n2 mod ping");
    ASSERT_TRUE(title.wait_for_message("control 2 "));
    EXPECT_THAT(title.ask("3", "list", 3),
                Contains("control 3 | null_commander: 0 ticks, commands [boom, ping], stopped: its command callback "
                         "faulted: " + fault));
    const auto result = title.stop();
    EXPECT_THAT(answer_lines_of(result.host_log, "1"),
                ElementsAre("control 1 | about to fault",
                            "control 1 error: mod null_commander stopped: its command callback faulted: " + fault));
    EXPECT_THAT(answer_lines_of(result.host_log, "2"),
                ElementsAre("control 2 error: mod null_commander is stopped: its command callback faulted: " + fault));
    EXPECT_EQ(count_lines(result.host_log, "ERROR", "mods: null_commander stopped: its command callback faulted: " + fault),
              1u);
}

// The faulting mod gives no answer: the first script starts, and the others
// start or not as the other mods say.
TEST(ModFaults, AScriptStartCallbackThatFaultsLeavesTheScriptsToTheOtherMods) {
    TitleWithMods game({{L"null_starter", L"a_null_starter"}, {L"refuser"}});
    auto& title = game.title();
    ASSERT_TRUE(title.wait_for_message(fmt::format("world: script {} not started: a mod refused it", ambient_script)));
    const auto result = title.stop();
    EXPECT_EQ(count_messages(result.host_log, fmt::format("world: script {} started (thread 1)", startup_script)), 1u);
    EXPECT_EQ(count_messages(result.host_log, fmt::format("world: script {} started (thread 2)", main_script)), 1u);
    EXPECT_EQ(count_lines(result.host_log, "ERROR",
                          "mods: a_null_starter stopped: its script-start callback faulted: access violation "
                          "(0xc0000005) at " + fault_place_of(L"null_starter", "a_null_starter")),
              1u);
    // Asked once, about the first script; never again once stopped.
    EXPECT_EQ(count_mod_lines(result.host_log, "null_starter", "asked about script " + startup_script), 1u);
    EXPECT_EQ(count_lines(result.host_log, " INFO", "[null_starter] asked about script"), 1u);
}

TEST(ModFaults, AnEntryThatFaultsLeavesNoModAndAnUnloadThatFaultsLetsTheReloadGoOn) {
    TitleWithMods game({{L"null_entry"}, {L"null_unloader"}});
    auto& title = game.title();
    const auto ready = title.wait_for_message("mods: ready");
    ASSERT_TRUE(ready.has_value());
    EXPECT_THAT(ready->message, HasSubstr("loaded=2"));  // zelk and null_unloader
    ASSERT_TRUE(title.wait_for_message("[null_unloader] tick 1"));
    EXPECT_THAT(title.ask("1", "list", 3), ElementsAre(::testing::StartsWith("control 1 ok: 2 mods; tick "),
                                                      "control 1 | zelk: 1 ticks, commands [hello, where]",
                                                      "control 1 | null_unloader: 1 ticks, commands []"));
    EXPECT_THAT(title.ask("2", "reload null_unloader"), ElementsAre("control 2 ok: mod null_unloader reloaded"));
    ASSERT_TRUE(wait_for_lines(title, " INFO", "[null_unloader] tick 1", 2));
    const auto result = title.stop();
    EXPECT_EQ(count_lines(result.host_log, "ERROR",
                          "mods: null_entry not loaded: its larp_mod_main faulted: access violation (0xc0000005) at " +
                              fault_place_of(L"null_entry")),
              1u);
    EXPECT_EQ(count_mod_lines(result.host_log, "null_entry", "tick 1"), 0u);
    EXPECT_EQ(count_lines(result.host_log, "ERROR",
                          "mods: null_unloader stopped: its unload callback faulted: access violation (0xc0000005) at " +
                              fault_place_of(L"null_unloader")),
              1u);
    EXPECT_EQ(count_mod_lines(result.host_log, "null_unloader", "unloading"), 1u);
    EXPECT_EQ(count_mod_lines(result.host_log, "null_unloader", "loaded"), 2u);
}

// A mod built with this compiler that throws from its tick, its command and
// its script-start callback, loaded first: every later mod's tick still
// runs, the later refusal of a script stands, the command's answer and the
// next command come, and each kind is logged once.
TEST(ModThrows, ACallbackThatThrowsIsCaughtWhereItLeftTheModAndTheOthersGoOn) {
    TitleWithMods game({{L"thrower", L"early_thrower"}, {L"refuser"}, {L"ticker"}});
    auto& title = game.title();
    ASSERT_TRUE(title.wait_for_message(fmt::format("world: script {} not started: a mod refused it", ambient_script)));
    const auto first = ticker_in_step(title, "1");
    title.send("2 mod teleport home\n3 mod thrown");
    ASSERT_TRUE(title.wait_for_message("control 3 |"));
    for (int look = 0; ticker_in_step(title, fmt::format("look-{}", look)) < first + 30; ++look) {
    }
    const auto result = title.stop();
    EXPECT_THAT(answer_lines_of(result.host_log, "2"),
                ElementsAre("control 2 | about to throw",
                            "control 2 error: early_thrower threw from its command callback: no such teleport"));
    EXPECT_THAT(answer_lines_of(result.host_log, "3"), ElementsAre(::testing::MatchesRegex(R"(control 3 \| \d+ ticks)")));
    EXPECT_EQ(count_messages(result.host_log, "mods: early_thrower threw from its tick callback: out of bullets"), 1u);
    EXPECT_EQ(count_messages(result.host_log, "mods: early_thrower threw from its script-start callback: no scripts today"),
              1u);
    EXPECT_EQ(count_mod_lines(result.host_log, "thrower", "tick 3"), 1u);
    EXPECT_EQ(count_messages(result.host_log, fmt::format("world: script {} started (thread 2)", main_script)), 1u);
    EXPECT_EQ(count_lines(result.host_log, "ERROR", "mods: early_thrower stopped"), 0u);
}

// For mod authors: with the guard off, a fault ends the game as it would
// without the host (the crash record still names the mod).
TEST(ModFaults, WithTheGuardSwitchedOffAFaultEndsTheGameWithItsCode) {
    TitleWithMods game({{L"null_ticker"}}, {{L"LARP_MODS_GUARD", L"0"}});
    const auto result = game.title().wait_for_end();
    EXPECT_EQ(result.program.exit_code, 0xC0000005u) << std::hex << result.program.exit_code;
    EXPECT_EQ(count_lines(result.host_log, " WARN",
                          "mods: LARP_MODS_GUARD=0: mods run unguarded; a fault in one of them ends the game"),
              1u);
    EXPECT_EQ(count_lines(result.host_log, "ERROR", "mods: null_ticker stopped"), 0u);
    EXPECT_EQ(count_lines(result.host_log, "ERROR",
                          "crash: access violation (0xc0000005) at " + fault_place_of(L"null_ticker") + " on thread "),
              1u);
}

// A fault the called code handles itself is not the guard's: the title's
// native probes an address that is not mapped under the system's own
// handler and answers; it is never reported as faulted nor blocked.
TEST(FaultsTheCodeHandles, ANativeThatProbesUnderItsOwnHandlerAnswersAndIsNotBlocked) {
    TitleWithMods game({});
    auto& title = game.title();
    ASSERT_TRUE(title.wait_for_message("mods: first tick"));
    const auto started = read_title_record(game.folders().record()).front();
    const std::string image = started["image_base"].get<std::string>();
    const std::string answer =
        R"(control \d ok: unnamed \[76af61c8cb252f96\] with 1 slots: int (\d), .*)";
    // Not mapped, twice (a native blocked would be refused the second
    // time); then the title's own image.
    for (const auto& [id, address, readable] : {std::tuple{"1", std::string("0x1000"), "0"},
                                                std::tuple{"2", std::string("0x1000"), "0"}, std::tuple{"3", image, "1"}}) {
        const auto lines = title.ask(id, fmt::format("call 0x76AF61C8CB252F96 h:{}", address));
        ASSERT_EQ(lines.size(), 1u);
        std::smatch result;
        ASSERT_TRUE(std::regex_match(lines[0], result, std::regex(answer))) << lines[0];
        EXPECT_EQ(result[1], readable) << address;
    }
    const auto result = title.stop();
    for (const auto& line : result.host_log) EXPECT_THAT(line.message, Not(HasSubstr("faulted"))) << line.text;
}

// The crash record: the dumps of earlier crashes beside the log, the last
// three kept.
struct OldDumps {
    explicit OldDumps(const std::filesystem::path& folder) : folder_(folder) {
        std::filesystem::create_directories(folder);
        for (int index = 1; index <= 3; ++index) {
            const auto dump = folder / fmt::format("zelk-crash-{}.dmp", index);
            std::ofstream(dump) << "an earlier crash\n";
            // Oldest first: 3, 2 and 1 days ago.
            std::filesystem::last_write_time(dump, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * (4 - index)));
        }
    }
    std::set<std::string> left() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            if (entry.path().extension() == ".dmp") names.insert(text::utf8_of_path(entry.path().filename()));
        return names;
    }

private:
    std::filesystem::path folder_;
};

// What dbghelp reads back of a minidump: its exception stream's code and
// thread, or why it cannot.
struct DumpException {
    std::uint32_t code = 0;
    std::uint32_t thread = 0;
};

std::expected<DumpException, std::string> read_dump(const std::filesystem::path& dump) {
    const platform::UniqueHandle file(
        ::CreateFileW(dump.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return std::unexpected(std::string("not opened"));
    const platform::UniqueHandle mapping(::CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping) return std::unexpected(std::string("not mapped"));
    const platform::UniqueMappedView view(::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
    if (!view) return std::unexpected(std::string("no view"));
    if (std::memcmp(view.get(), "MDMP", 4) != 0) return std::unexpected(std::string("no MDMP header"));
    const platform::UniqueModule dbghelp(::LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    using ReadStream = BOOL(WINAPI*)(PVOID, ULONG, PMINIDUMP_DIRECTORY*, PVOID*, ULONG*);
    const auto read_stream = dbghelp ? reinterpret_cast<ReadStream>(reinterpret_cast<void*>(
                                           ::GetProcAddress(dbghelp.get(), "MiniDumpReadDumpStream")))
                                     : nullptr;
    if (read_stream == nullptr) return std::unexpected(std::string("no MiniDumpReadDumpStream"));
    PMINIDUMP_DIRECTORY directory = nullptr;
    void* stream = nullptr;
    ULONG size = 0;
    if (!read_stream(view.get(), ExceptionStream, &directory, &stream, &size) || size < sizeof(MINIDUMP_EXCEPTION_STREAM))
        return std::unexpected(std::string("no exception stream"));
    const auto* exception = static_cast<const MINIDUMP_EXCEPTION_STREAM*>(stream);
    return DumpException{exception->ExceptionRecord.ExceptionCode, exception->ThreadId};
}

TEST(CrashRecord, AModsOwnThreadThatFaultsEndsTheGameWithARecordThatNamesTheMod) {
    GameFolders folders;
    folders.add_test_mod(L"thread_faulter", folders.other_mods() / L"thread_faulter.dll");
    // Before the title starts: the host empties nothing in the log's folder.
    const OldDumps old(folders.host_log().parent_path());
    RunningTitle title(folders, started_as_runner(folders));
    ASSERT_TRUE(title.wait_for_message("host: installed"));
    title.start_scripts();
    ASSERT_TRUE(title.wait_for_message("mods: first tick"));
    title.send("1 mod crash");
    const auto result = title.wait_for_end();
    EXPECT_EQ(result.program.exit_code, 0xC0000005u) << std::hex << result.program.exit_code;

    const auto started = result.event("started");
    ASSERT_TRUE(started.has_value());
    const auto pid = (*started)["pid"].get<std::uint32_t>();
    std::vector<std::string> crash;
    for (const auto& line : result.host_log)
        if (line.message.starts_with("crash: ")) crash.push_back(line.level + " " + line.message);
    const auto dump = folders.host_log().parent_path() / fmt::format("zelk-crash-{}.dmp", pid);
    ASSERT_EQ(crash.size(), 4u) << ::testing::PrintToString(crash);
    std::smatch thread;
    ASSERT_TRUE(std::regex_match(crash[0], thread,
                                 std::regex("ERROR crash: access violation \\(0xc0000005\\) at " +
                                            std::regex_replace(fault_place_of(L"thread_faulter"), std::regex(R"([.+])"), R"(\$&)") +
                                            R"( on thread (\d+))")))
        << crash[0];
    EXPECT_TRUE(std::regex_match(crash[1], std::regex(fmt::format(R"( INFO crash: mod zelk loaded as zelk-{}-\d+\.dll at 0x[0-9a-f]+)", pid))))
        << crash[1];
    EXPECT_TRUE(std::regex_match(
        crash[2], std::regex(fmt::format(R"( INFO crash: mod thread_faulter loaded as thread_faulter-{}-\d+\.dll at 0x[0-9a-f]+)", pid))))
        << crash[2];
    EXPECT_EQ(crash[3], " INFO crash: minidump " + text::utf8_of_path(dump));

    const auto read = read_dump(dump);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->code, 0xC0000005u);
    EXPECT_EQ(std::to_string(read->thread), thread[1].str());
    EXPECT_EQ(old.left(), (std::set<std::string>{"zelk-crash-2.dmp", "zelk-crash-3.dmp", fmt::format("zelk-crash-{}.dmp", pid)}));
}

// A crash in the title's own code, the host's crash filter chaining to the
// one set before it: the C runtime's, or the title's own that faults itself
// (a breakpoint) when it is called. Either way the game ends with the
// crash's own code and one record of it, and never loops in the filters.
struct TitleCrashCase {
    const char* name;
    bool faulting_title_filter;
};

class TitleCrash : public ::testing::TestWithParam<TitleCrashCase> {};

TEST_P(TitleCrash, EndsTheGameWithItsCodeAndOneRecordThatNamesTheTitle) {
    GameFolders folders;
    auto run = started_as_runner(folders);
    const auto crash_file = folders.root() / L"crash-the-title";
    run.environment[L"ZELK_STAND_IN_CRASH_FILE"] = crash_file.native();
    if (GetParam().faulting_title_filter) run.environment[L"ZELK_STAND_IN_FAULTING_CRASH_FILTER"] = L"1";
    RunningTitle title(folders, run);
    ASSERT_TRUE(title.wait_for_message("host: installed"));
    std::ofstream(crash_file) << "now\n";
    // By itself: a filter that loops or hangs reaches the wait's limit.
    const auto result = title.wait_for_end();
    EXPECT_EQ(result.program.exit_code, 0xC0000005u) << std::hex << result.program.exit_code;

    // Where the title says its bug lies.
    const auto crashing = result.event("crashing");
    ASSERT_TRUE(crashing.has_value());
    const std::string place = "title+" + (*crashing)["offset"].get<std::string>();
    std::vector<std::string> errors;
    for (const auto& line : result.host_log)
        if (line.level == "ERROR" && line.message.starts_with("crash: ")) errors.push_back(line.message);
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_TRUE(std::regex_match(errors[0], std::regex("crash: access violation \\(0xc0000005\\) at " +
                                                       std::regex_replace(place, std::regex(R"([.+])"), R"(\$&)") +
                                                       R"( on thread \d+)")))
        << errors[0];
    const auto started = result.event("started");
    ASSERT_TRUE(started.has_value());
    const auto dump = folders.host_log().parent_path() /
                      fmt::format("zelk-crash-{}.dmp", (*started)["pid"].get<std::uint32_t>());
    EXPECT_EQ(count_lines(result.host_log, " INFO", "crash: minidump "), 1u);
    EXPECT_EQ(count_messages(result.host_log, "crash: minidump " + text::utf8_of_path(dump)), 1u);
    const auto read = read_dump(dump);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->code, 0xC0000005u) << std::hex << read->code;

    // The title's own filter was chained to once, and never again.
    const auto title_filter_runs = std::count_if(result.record.begin(), result.record.end(), [](const nlohmann::json& event) {
        return event.value("event", "") == "crash_filter_faulting";
    });
    EXPECT_EQ(title_filter_runs, GetParam().faulting_title_filter ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(CrashRecord, TitleCrash,
                         ::testing::Values(TitleCrashCase{"WithTheRuntimesFilterBefore", false},
                                           TitleCrashCase{"WithATitleFilterBeforeThatFaults", true}),
                         [](const ::testing::TestParamInfo<TitleCrashCase>& crash) { return std::string(crash.param.name); });

}  // namespace
}  // namespace zelk::host::testing
