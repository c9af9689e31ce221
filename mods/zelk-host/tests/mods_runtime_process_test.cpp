// The mods runtime in a real title process: the stand-in title loads the
// host from its mods folder, the host loads the sample zelk.dll and the
// test mods, and the tests read the host's whole log and the title's record.
#include "title_run.h"

#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/testing/build_layout.h"
#include "zelk/testing/temporary_folder.h"
#include "zelk/text/path_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <regex>
#include <set>
#include <thread>

namespace zelk::host::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Not;
using zelk::text::utf8_of_path;

const std::string startup_script = fmt::format("{:08x}", script_name_hash("startup"));
const std::string main_script = fmt::format("{:08x}", script_name_hash("main"));
const std::string ambient_script = fmt::format("{:08x}", script_name_hash("ambient_population"));

// From the first line of that message on, without the frame hooks' lines,
// which come whenever the title's swap chain does.
std::vector<std::string> messages_from(const std::vector<HostLogLine>& log, std::string_view first_message) {
    std::vector<std::string> texts;
    bool seen = false;
    for (const auto& line : without_frame_hooks(log)) {
        seen = seen || line.message == first_message;
        if (seen) texts.push_back(line.level + " " + line.target + ": " + line.message);
    }
    return texts;
}

// The clock the host log's times come from.
std::int64_t system_clock_microseconds() {
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    const auto ticks = (static_cast<std::int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return (ticks - 116444736000000000) / 10;
}

std::int64_t unix_microseconds(std::filesystem::file_time_type time) {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::file_clock::to_sys(time).time_since_epoch())
        .count();
}

// The tick count a test mod logged in "[ticker] <what> at tick N", the
// n-th such line.
std::optional<std::uint64_t> ticker_tick(const std::vector<HostLogLine>& log, std::string_view what, int nth) {
    const std::string prefix = fmt::format("[ticker] {} at tick ", what);
    for (const auto& line : log) {
        if (line.target != "mod" || !line.message.starts_with(prefix) || nth-- > 0) continue;
        return std::stoull(line.message.substr(prefix.size()));
    }
    return std::nullopt;
}

TEST(ModsRuntime, TicksOnceForEveryScriptUpdateOfTheTitle) {
    GameFolders folders;
    folders.add_test_mod(L"ticker", folders.other_mods() / L"ticker.dll");
    RunningTitle title(folders, started_as_runner(folders));
    ASSERT_TRUE(title.wait_for_message("host: installed"));
    title.start_scripts();
    ASSERT_TRUE(title.wait_for_message(fmt::format("world: script {} started", main_script)));
    // The ticker counts its ticks against the title's own count of updates.
    const auto answer = title.ask("1", "ticks");
    ASSERT_EQ(answer.size(), 1u);
    std::smatch numbers;
    ASSERT_TRUE(std::regex_match(answer[0], numbers,
                                 std::regex(R"(control 1 \| tick (\d+), script update (\d+), 0 out of step)")))
        << answer[0];
    EXPECT_EQ(numbers[1], numbers[2]);
    EXPECT_GE(std::stoi(numbers[1]), 30);

    const auto result = title.stop();
    EXPECT_EQ(count_messages(result.host_log, "mods: first tick: the title's scripts run, natives can be called"), 1u);
    // What came once the scripts ran: the first script, the first tick and
    // the sample client's first look at the title through invoke.
    const auto after = messages_from(result.host_log, "host: installed");
    ASSERT_GE(after.size(), 6u);
    EXPECT_THAT(std::vector(after.begin(), after.begin() + 6),
                ElementsAre(" INFO zelk_host::host: host: installed",
                            fmt::format(" INFO zelk_host::world: world: script {} started (thread 1)", startup_script),
                            " INFO zelk_host::mods: mods: first tick: the title's scripts run, natives can be called",
                            " INFO mod: [zelk] first tick", " INFO mod: [zelk] player 256 at 120, -450.5, 30.25",
                            " INFO zelk_host::world: world: the story's content asked for; the bare content given (a "
                            "mod asked for it)"));
    const auto released = result.event("scripts_released");
    ASSERT_TRUE(released.has_value());
    const auto first_tick = std::find_if(result.host_log.begin(), result.host_log.end(), [](const HostLogLine& line) {
        return line.message.starts_with("mods: first tick");
    });
    EXPECT_GE(first_tick->time_us, (*released)["time_us"].get<std::int64_t>());
}

TEST(ModsRuntime, ReloadsAChangedModOnTheWatchOnceItsWriteHasSettled) {
    GameFolders folders;
    const auto ticker = folders.other_mods() / L"ticker.dll";
    folders.add_test_mod(L"ticker", ticker);
    RunningTitle title(folders, started_as_runner(folders));
    ASSERT_TRUE(title.wait_for_message("host: installed"));
    title.start_scripts();
    ASSERT_TRUE(title.wait_for_message("mods: first tick"));
    // Written "now" by a clock a little ahead: the watch waits until that
    // write is three quarters of a second old.
    std::filesystem::last_write_time(ticker, std::filesystem::file_time_type::clock::now() + 2s);
    // As the file system keeps it (to its own resolution).
    const auto written = std::filesystem::last_write_time(ticker);
    const auto reloaded = title.wait_for_message("mods: \treloaded ticker");
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_GE(reloaded->time_us, unix_microseconds(written) + 750'000);
    const auto result = title.stop();

    const auto unloaded_at = ticker_tick(result.host_log, "unloaded", 0);
    const auto loaded_again_at = ticker_tick(result.host_log, "loaded", 1);
    ASSERT_TRUE(unloaded_at && loaded_again_at);
    // Out and in again within one tick.
    EXPECT_EQ(*unloaded_at, *loaded_again_at);
    EXPECT_THAT(messages_from(result.host_log, "[ticker] unloaded at tick " + std::to_string(*unloaded_at)),
                ::testing::IsSupersetOf({" INFO zelk_host::mods: mods: unloaded ticker",
                                         " INFO zelk_host::mods: mods: loaded ticker (1 ticks, 2 commands: ticks, hold)",
                                         " INFO zelk_host::mods: mods: \treloaded ticker"}));
    EXPECT_EQ(count_messages(result.host_log, "mods: \treloaded ticker"), 1u);
    // A copy of its own for the new module; the old one goes with the old
    // module, or at the next start where it is still mapped (under Wine).
    const auto started = result.event("started");
    ASSERT_TRUE(started.has_value());
    const auto pid = (*started)["pid"].get<unsigned>();
    EXPECT_THAT(files_in(folders.mod_copies()),
                ::testing::AllOf(::testing::IsSupersetOf({fmt::format("zelk-{}-0.dll", pid), fmt::format("ticker-{}-2.dll", pid)}),
                                 ::testing::IsSubsetOf({fmt::format("zelk-{}-0.dll", pid), fmt::format("ticker-{}-1.dll", pid),
                                                        fmt::format("ticker-{}-2.dll", pid)})));
}

TEST(ModsRuntime, NeverReloadsOnItsOwnWithTheWatchOff) {
    GameFolders folders;
    const auto ticker = folders.other_mods() / L"ticker.dll";
    folders.add_test_mod(L"ticker", ticker);
    auto run = started_as_runner(folders);
    run.environment[L"LARP_MODS_WATCH"] = L"0";
    RunningTitle title(folders, run);
    ASSERT_TRUE(title.wait_for_message("host: installed"));
    std::filesystem::last_write_time(ticker, std::filesystem::file_time_type::clock::now() - 10s);
    title.start_scripts();
    // Ninety script updates: three looks of the watch, had it been on.
    ASSERT_TRUE(title.wait_for_message(fmt::format("world: script {} started", ambient_script)));
    const auto result = title.stop();
    EXPECT_EQ(ticker_tick(result.host_log, "unloaded", 0), std::nullopt);
    EXPECT_EQ(count_messages(result.host_log, "mods: \treloaded ticker"), 0u);
}

TEST(ModsRuntime, TakesZelkDllInAnyCaseAndTheOtherDllsOfZelkModsButTheHost) {
    GameFolders folders;
    // Written anew under the other name: a rename that only changes letter
    // case keeps the old name under Wine.
    std::filesystem::remove(folders.mods_folder() / L"zelk.dll");
    std::filesystem::copy_file(zelk::testing::stand_ins_folder() / L"sample-mod" / L"zelk.dll",
                               folders.mods_folder() / L"ZELK.DLL");
    std::filesystem::create_directories(folders.other_mods());
    std::filesystem::copy_file(folders.mods_folder() / L"zelk_host.dll", folders.other_mods() / L"Zelk_Host.DLL");
    folders.add_test_mod(L"no_entry", folders.other_mods() / L"no_entry.dll");
    folders.add_test_mod(L"ticker", folders.other_mods() / L"ticker.dll");
    zelk::testing::write_file(folders.other_mods() / L"notes.txt", "not a mod");
    std::filesystem::create_directories(folders.other_mods() / L"folder.dll");
    auto run = started_as_runner(folders);
    run.environment[L"ZELK_CLIENT_DLL"] = (folders.mods_folder() / L"ZELK.DLL").native();
    RunningTitle title(folders, run);
    ASSERT_TRUE(title.wait_for_message("host: installed"));
    title.start_scripts();
    ASSERT_TRUE(title.wait_for_message(fmt::format("world: script {} started", ambient_script)));
    const auto list = title.ask("1", "list", 3);
    const auto result = title.stop();

    const auto startup = messages_from(result.host_log, "mods: natives found by their stubs natives=32");
    ASSERT_GE(startup.size(), 9u);
    EXPECT_THAT(std::vector(startup.begin(), startup.begin() + 9),
                ElementsAre(" INFO zelk_host::mods: mods: natives found by their stubs natives=32",
                            " INFO mod: [zelk] sample client loaded",
                            " INFO zelk_host::mods: mods: the bare content asked for",
                            " INFO zelk_host::mods: mods: loaded ZELK (1 ticks, 2 commands: hello, where)",
                            " WARN zelk_host::mods: mods: no_entry not loaded: no export larp_mod_main",
                            " INFO mod: [ticker] loaded at tick 0",
                            " INFO zelk_host::mods: mods: loaded ticker (1 ticks, 2 commands: ticks, hold)",
                            " INFO zelk_host::mods: mods: ready; ticks start with the title's scripts folder=" +
                                utf8_of_path(folders.mods_folder()) + " loaded=2 ticks=2",
                            " INFO zelk_host::host: host: installed"));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(std::regex_match(list[0], std::regex(R"(control 1 ok: 2 mods; tick \d+)"))) << list[0];
    EXPECT_EQ(list[1], "control 1 | ZELK: 1 ticks, commands [hello, where]");
    EXPECT_EQ(list[2], "control 1 | ticker: 1 ticks, commands [ticks, hold]");
    // A DLL that cannot load is not tried again every 30 ticks while it stays as it is.
    EXPECT_EQ(count_messages(result.host_log, "mods: no_entry not loaded: no export larp_mod_main"), 1u);
}

TEST(ModsRuntime, UnloadsNothingWhileZelkModsCannotBeReadAndAModWhoseDllWentOnceItCan) {
    GameFolders folders;
    folders.add_test_mod(L"ticker", folders.other_mods() / L"ticker.dll");
    RunningTitle title(folders, started_as_runner(folders));
    ASSERT_TRUE(title.wait_for_message("host: installed"));
    title.start_scripts();
    ASSERT_TRUE(title.wait_for_message("mods: first tick"));
    // Listing the folder fails while this holds it with no sharing at all.
    // It stays where it is, so no look ever finds it simply missing (which
    // would rightly unload its mod). The watch may be listing it just then,
    // which the open must wait for.
    std::int64_t readable_at = 0;
    {
        zelk::platform::UniqueHandle held;
        for (int attempt = 0; attempt < 100 && !held; ++attempt) {
            held.reset(::CreateFileW(folders.other_mods().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
            if (!held) std::this_thread::sleep_for(20ms);
        }
        ASSERT_TRUE(held) << zelk::platform::last_error_text();
        ASSERT_TRUE(title.wait_for_message("mods: the scan of"));
        // Once it can be read, and the DLL is not there, its mod goes.
        bool removed = false;
        for (int attempt = 0; attempt < 100 && !removed; ++attempt) {
            std::error_code busy;
            removed = std::filesystem::remove(folders.other_mods() / L"ticker.dll", busy);
            if (!removed) std::this_thread::sleep_for(20ms);
        }
        ASSERT_TRUE(removed);
        readable_at = system_clock_microseconds();
    }
    ASSERT_TRUE(title.wait_for_message("mods: \tunloaded ticker (its DLL is gone)"));
    const auto result = title.stop();

    const auto log = without_frame_hooks(result.host_log);
    const std::string incomplete = "mods: the scan of " + utf8_of_path(folders.mods_folder()) +
                                   " was incomplete; no mod is unloaded this time";
    const auto first_incomplete = std::find_if(log.begin(), log.end(), [&](const auto& line) { return line.message == incomplete; });
    ASSERT_NE(first_incomplete, log.begin());
    const auto unread = *(first_incomplete - 1);
    EXPECT_EQ(unread.level, " WARN");
    EXPECT_THAT(unread.message,
                ::testing::StartsWith("mods: folder " + utf8_of_path(folders.other_mods()) + " not read: "));
    EXPECT_GT(unread.message.size(), ("mods: folder " + utf8_of_path(folders.other_mods()) + " not read: ").size());
    // Every look while the folder could not be read left the mod loaded:
    // it went only once the folder was gone.
    const auto gone = std::find_if(log.begin(), log.end(), [](const auto& line) { return line.message == "mods: unloaded ticker"; });
    ASSERT_NE(gone, log.end());
    EXPECT_GE(gone->time_us, readable_at);
    EXPECT_EQ(count_messages(log, "mods: unloaded ticker"), 1u);
    EXPECT_EQ(std::next(gone)->message, "mods: \tunloaded ticker (its DLL is gone)");
}

TEST(ModsRuntime, QueuesACommandSentBeforeTheScriptsRunAndAnswersItAtTheFirstTick) {
    GameFolders folders;
    RunningTitle title(folders, started_as_runner(folders));
    ASSERT_TRUE(title.wait_for_message("host: installed"));
    title.send("runner-5 mod hello early");
    ASSERT_TRUE(title.wait_for_message("control runner-5 | queued: the title's scripts have not run yet"));
    // list and help are answered at once, scripts or not.
    EXPECT_THAT(title.ask("runner-6", "list", 2),
                ElementsAre("control runner-6 ok: 1 mods; tick 0", "control runner-6 | zelk: 1 ticks, commands [hello, where]"));
    title.start_scripts();
    ASSERT_TRUE(title.wait_for_message("control runner-5 | hello from the sample zelk.dll (early)"));
    const auto result = title.stop();
    EXPECT_THAT(answer_lines_of(result.host_log, "runner-5"),
                ElementsAre("control runner-5 | queued: the title's scripts have not run yet",
                            "control runner-5 | hello from the sample zelk.dll (early)"));
    const auto after_first_tick = messages_from(result.host_log, "mods: first tick: the title's scripts run, natives can be called");
    EXPECT_THAT(after_first_tick, Contains(" INFO larp::control: control runner-5 | hello from the sample zelk.dll (early)"));
}

TEST(ModsRuntime, LoadsEachModFromAPrivateCopyAndClearsCopiesOfEarlierRuns) {
    GameFolders folders;
    zelk::testing::write_file(folders.mods_folder() / L"zelk.pdb", "the client's symbols");
    zelk::testing::write_file(folders.mod_copies() / L"zelk-1-0.dll", "left by an earlier run");
    RunningTitle title(folders, started_as_runner(folders));
    ASSERT_TRUE(title.wait_for_message("host: installed"));
    const auto started = read_title_record(folders.record());
    const auto pid = started.at(0)["pid"].get<unsigned>();
    EXPECT_EQ(files_in(folders.mod_copies()),
              (std::set<std::string>{fmt::format("zelk-{}-0.dll", pid), fmt::format("zelk-{}-0.pdb", pid)}));
    EXPECT_TRUE(std::filesystem::is_directory(folders.local_app_data() / L"larp" / L"mods-data" / L"zelk"));
    title.start_scripts();
    ASSERT_TRUE(title.wait_for_message("mods: first tick"));
    EXPECT_THAT(title.ask("1", "reload zelk"), ElementsAre("control 1 ok: mod zelk reloaded"));
    EXPECT_THAT(files_in(folders.mod_copies()),
                ::testing::AllOf(::testing::IsSupersetOf({fmt::format("zelk-{}-1.dll", pid), fmt::format("zelk-{}-1.pdb", pid)}),
                                 ::testing::IsSubsetOf({fmt::format("zelk-{}-0.dll", pid), fmt::format("zelk-{}-1.dll", pid),
                                                        fmt::format("zelk-{}-1.pdb", pid)})));
    const auto result = title.stop();
    EXPECT_THAT(messages_from(result.host_log, "mods: unloaded zelk"),
                ::testing::IsSupersetOf({" INFO mod: [zelk] sample client loaded",
                                         " INFO zelk_host::mods: mods: loaded zelk (1 ticks, 2 commands: hello, where)"}));
}

// Wine's heap fills what is freed: a read of freed memory while the title
// ends (by the host, a mod's copy or the title itself) then crashes every
// time, instead of only when the heap has handed that memory out again.
TEST(ModsRuntime, TheTitleEndsCleanlyAfterAReloadWithFreedMemoryFilled) {
    GameFolders folders;
    auto run = started_as_runner(folders);
    run.environment[L"WINEDEBUG"] = L"-all,warn+heap";
    RunningTitle title(folders, run);
    ASSERT_TRUE(title.wait_for_message("host: installed"));
    title.start_scripts();
    ASSERT_TRUE(title.wait_for_message("mods: first tick"));
    EXPECT_THAT(title.ask("1", "reload zelk"), ElementsAre("control 1 ok: mod zelk reloaded"));
    EXPECT_THAT(title.ask("2", "reload zelk"), ElementsAre("control 2 ok: mod zelk reloaded"));
    const auto result = title.stop();
    EXPECT_EQ(result.program.exit_code, 0u);
    EXPECT_EQ(result.program.standard_error, "");
    EXPECT_EQ(count_messages(result.host_log, "mods: unloaded zelk"), 2u);
    // The swap chain's teardown is where freed memory was read: it must be there.
    const auto swap_chain = result.event("swap_chain");
    ASSERT_TRUE(swap_chain.has_value());
    EXPECT_EQ(swap_chain->value("made", false), true) << swap_chain->dump();
}

struct FailedClientCase {
    const char* what;
    const wchar_t* client;  // the test mod that is zelk.dll
    std::vector<std::string> last_lines;  // of the start-up, with the mods folder as {}
};

class ClientThatFails : public ::testing::TestWithParam<FailedClientCase> {};

TEST_P(ClientThatFails, EndsTheStartUpNotInstalledAndStaysLoaded) {
    GameFolders folders;
    folders.add_test_mod(GetParam().client, folders.mods_folder() / L"zelk.dll");
    RunningTitle title(folders, started_as_runner(folders));
    ASSERT_TRUE(title.wait_for_message("host: not installed"));
    // The ticks and the script-start hook stay: what loaded goes on running.
    title.start_scripts();
    ASSERT_TRUE(title.wait_for_message(fmt::format("world: script {} started", startup_script)));
    const auto result = title.stop();
    const auto lines = messages_from(result.host_log, "mods: natives found by their stubs natives=32");
    std::vector<std::string> expected;
    for (const auto& line : GetParam().last_lines)
        expected.push_back(fmt::vformat(line, fmt::make_format_args(utf8_of_path(folders.mods_folder()))));
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_THAT(std::vector(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(expected.size())),
                ElementsAreArray(expected));
    EXPECT_EQ(count_messages(result.host_log, "host: installed"), 0u);
    if (std::wstring(GetParam().client) == L"commands_only") {
        EXPECT_THAT(result.messages(), Contains(fmt::format(" INFO mod: [commands_only] script {} about to start",
                                                            startup_script)));
        EXPECT_EQ(count_messages(result.host_log, "mods: unloaded zelk"), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clients, ClientThatFails,
    ::testing::Values(
        FailedClientCase{"commands but no tick", L"commands_only",
                         {" INFO zelk_host::mods: mods: natives found by their stubs natives=32",
                          " INFO zelk_host::mods: mods: loaded zelk (0 ticks, 1 commands: ping)",
                          " INFO zelk_host::mods: mods: ready; ticks start with the title's scripts folder={} loaded=1 "
                          "ticks=0",
                          "ERROR zelk_host::host: host: not installed: Zelk's entry point registered no script ticks; "
                          "client initialization failed (see preceding log lines)"}},
        FailedClientCase{"no entry point", L"no_entry",
                         {" INFO zelk_host::mods: mods: natives found by their stubs natives=32",
                          " WARN zelk_host::mods: mods: zelk not loaded: no export larp_mod_main",
                          " INFO zelk_host::mods: mods: ready; ticks start with the title's scripts folder={} loaded=0 "
                          "ticks=0",
                          "ERROR zelk_host::host: host: not installed: Zelk did not load from {}; see preceding log "
                          "lines for the Windows loader/entry-point error"}}));

}  // namespace
}  // namespace zelk::host::testing
