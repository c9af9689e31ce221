// The console as a runner meets it in a real title process: lines written
// while the start-up still loads mods or after it failed, a control file
// rewritten between two looks, floods of lines while the game thread is
// busy, and answers to what the title did or did not do.
#include "title_run.h"

#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/testing/temporary_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <regex>
#include <thread>

namespace zelk::host::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A manual-reset event that the console test mod waits for, by name.
class NamedEvent {
public:
    NamedEvent() {
        static std::atomic<int> made{0};
        name_ = platform::wide_from_utf8(fmt::format("zelk-console-test-{}-{}", ::GetCurrentProcessId(), made++));
        event_.reset(::CreateEventW(nullptr, TRUE, FALSE, name_.c_str()));
        EXPECT_TRUE(event_.valid());
    }
    const std::wstring& name() const { return name_; }
    void set() const { ::SetEvent(event_.get()); }

private:
    std::wstring name_;
    platform::UniqueHandle event_;
};

// Every answer line of every control id, in the order they were logged.
std::map<std::string, std::vector<std::string>> answers_by_id(const std::vector<HostLogLine>& log) {
    static const std::regex answer(R"(control (\S+) (\| |ok: |error: )(.*))");
    std::map<std::string, std::vector<std::string>> answers;
    std::smatch match;
    for (const auto& line : log)
        if (line.target == "larp::control" && std::regex_match(line.message, match, answer))
            answers[match[1].str()].push_back(match[2].str() + match[3].str());
    return answers;
}

// The counts of the warnings whose message has this form, "{}" the count.
std::uint64_t counted_in_warnings(const std::vector<HostLogLine>& log, std::string_view form) {
    const auto at = form.find("{}");
    const std::string before(form.substr(0, at)), after(form.substr(at + 2));
    std::uint64_t total = 0;
    for (const auto& line : log) {
        if (line.level != " WARN" || !line.message.starts_with(before) || !line.message.ends_with(after)) continue;
        total += std::stoull(line.message.substr(before.size(), line.message.size() - before.size() - after.size()));
    }
    return total;
}

std::size_t private_bytes_of(DWORD process_id) {
    const platform::UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
    EXPECT_TRUE(process.valid());
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    EXPECT_TRUE(::GetProcessMemoryInfo(process.get(), &counters, sizeof counters));
    // Wine fills the private bytes of another process only as its pagefile usage.
    return counters.PagefileUsage;
}

// Writes the control file anew: cut to nothing, then these bytes, in the
// same file (as a careless runner rewrites its file).
void rewrite(const std::filesystem::path& file, std::string_view bytes) {
    const platform::UniqueHandle handle(::CreateFileW(file.c_str(), GENERIC_WRITE,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                      TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(handle.valid());
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(handle.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

const std::string help_first_line = "| mod list                       the mods loaded, their ticks and commands";

class ConsoleControl : public ::testing::Test {
protected:
    GameFolders folders_;
    NamedEvent entry_;
    NamedEvent command_;

    // The title with the console test mod in zelk-mods.
    TitleRun run_with_probe(bool hold_entry = false) {
        folders_.add_test_mod(L"console_probe", folders_.other_mods() / L"console_probe.dll");
        auto run = started_as_runner(folders_);
        if (hold_entry) run.environment[L"ZELK_TEST_HOLD_ENTRY_EVENT"] = entry_.name();
        run.environment[L"ZELK_TEST_HOLD_COMMAND_EVENT"] = command_.name();
        return run;
    }
};

TEST_F(ConsoleControl, AnswersLinesWrittenWhileAModIsInItsEntryPoint) {
    RunningTitle title(folders_, run_with_probe(true));
    ASSERT_TRUE(title.wait_for_message("[console_probe] larp_mod_main held"));
    // help and list at once, the rest at the first tick: none is lost.
    title.send("a1 mod help");
    title.send("a2 mod list");
    title.send("a3 mod notify while loading");
    title.send("a4 mod hello early");
    title.send("a5 mod echo from the mod still loading");
    title.send("a6 mod frobnicate");
    title.send("a7 mod reload zelk");
    ASSERT_TRUE(title.wait_for_message("control a7 | queued: the title's scripts have not run yet"));
    ASSERT_TRUE(title.wait_for_message("control a1 | mod list"));
    ASSERT_TRUE(title.wait_for_message("control a2 ok: "));
    entry_.set();
    ASSERT_TRUE(title.wait_for_message("host: installed"));
    title.start_scripts();
    ASSERT_TRUE(title.wait_for_message("control a7 ok: "));
    const auto answers = answers_by_id(title.stop().host_log);
    ASSERT_EQ(answers.count("a1"), 1u);
    EXPECT_EQ(answers.at("a1").at(0), help_first_line);
    const std::string queued = "| queued: the title's scripts have not run yet";
    EXPECT_THAT(answers.at("a3"), ElementsAre(queued, "ok: notice shown for 5 s: while loading"));
    EXPECT_THAT(answers.at("a4"), ElementsAre(queued, "| hello from the sample zelk.dll (early)"));
    EXPECT_THAT(answers.at("a5"), ElementsAre(queued, "| from the mod still loading"));
    EXPECT_THAT(answers.at("a6"), ElementsAre(queued, "error: no command `frobnicate` (mod help, mod list)"));
    EXPECT_THAT(answers.at("a7"), ElementsAre(queued, "ok: mod zelk reloaded"));
}

TEST_F(ConsoleControl, AnswersTheConsoleWhenTheStartUpFailsAfterLoadingTheMods) {
    // A zelk.dll that registers no tick: the start-up fails once the mods are
    // loaded, and the other mods tick on.
    folders_.add_test_mod(L"commands_only", folders_.mods_folder() / L"zelk.dll");
    folders_.add_test_mod(L"ticker", folders_.other_mods() / L"ticker.dll");
    RunningTitle title(folders_, started_as_runner(folders_));
    ASSERT_TRUE(title.wait_for_message("host: not installed: Zelk's entry point registered no script ticks"));
    title.start_scripts();
    ASSERT_TRUE(title.wait_for_message("mods: first tick"));
    EXPECT_THAT(title.ask("f1", "ping"), ElementsAre("control f1 | pong"));
    const auto ticks = title.ask("f2", "ticks");
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_TRUE(std::regex_match(ticks[0], std::regex(R"(control f2 \| tick (\d+), script update \1, 0 out of step)")))
        << ticks[0];
    EXPECT_THAT(title.ask("f3", "reload ticker"), ElementsAre("control f3 ok: mod ticker reloaded"));
    EXPECT_EQ(title.ask("f4", "help", 13).at(0), "control f4 " + help_first_line);
}

TEST_F(ConsoleControl, AReloadWhileTheStartUpLoadsWaitsForItWithoutHoldingTheGameThread) {
    RunningTitle title(folders_, run_with_probe(true));
    ASSERT_TRUE(title.wait_for_message("[console_probe] larp_mod_main held"));
    // Ticks run while the start-up is still loading.
    title.start_scripts();
    ASSERT_TRUE(title.wait_for_message("mods: first tick"));
    title.send("r1 mod reload");
    title.send("r2 mod echo after the reload");
    ASSERT_TRUE(title.wait_for_message("control r1 | waiting: the start-up is still loading the mods"));
    // The game thread goes on ticking meanwhile: list's tick count grows.
    const std::regex list_answer(R"(control (t\d+) ok: \d+ mods; tick (\d+))");
    std::uint64_t first_tick = 0, later_tick = 0;
    for (int ask = 0; ask < 100 && later_tick <= first_tick; ++ask) {
        const std::string id = fmt::format("t{}", ask);
        const auto answer = title.ask(id, "list");
        std::smatch match;
        ASSERT_TRUE(!answer.empty() && std::regex_match(answer[0], match, list_answer)) << ::testing::PrintToString(answer);
        (ask == 0 ? first_tick : later_tick) = std::stoull(match[2].str());
    }
    EXPECT_GT(later_tick, first_tick);
    EXPECT_THAT(answer_lines_of(title.log(), "r1"), ElementsAre("control r1 | waiting: the start-up is still loading the mods"));
    EXPECT_THAT(answer_lines_of(title.log(), "r2"), IsEmpty());

    entry_.set();
    ASSERT_TRUE(title.wait_for_message("control r2 "));
    const auto result = title.stop();
    EXPECT_THAT(answer_lines_of(result.host_log, "r1"),
                ElementsAre("control r1 | waiting: the start-up is still loading the mods", "control r1 | reloaded zelk",
                            "control r1 | reloaded console_probe", "control r1 ok: 2 mods reloaded"));
    EXPECT_THAT(answer_lines_of(result.host_log, "r2"), ElementsAre("control r2 | after the reload"));
    // Answered after the start-up had loaded its mods.
    const auto loaded = std::find_if(result.host_log.begin(), result.host_log.end(), [](const HostLogLine& line) {
        return line.message.starts_with("mods: loaded console_probe");
    });
    const auto reloaded = std::find_if(result.host_log.begin(), result.host_log.end(),
                                       [](const HostLogLine& line) { return line.message == "control r1 | reloaded zelk"; });
    EXPECT_LT(loaded, reloaded);
}

TEST_F(ConsoleControl, NeverRunsALineSplicedFromAControlFileRewrittenLongerBetweenTwoLooks) {
    RunningTitle title(folders_, run_with_probe());
    ASSERT_TRUE(title.wait_for_message("host: installed"));
    title.start_scripts();
    ASSERT_TRUE(title.wait_for_message("mods: first tick"));
    EXPECT_THAT(title.ask("s1", "echo the first line"), ElementsAre("control s1 | the first line"));
    EXPECT_THAT(title.ask("s2", "echo what the file held before"), ElementsAre("control s2 | what the file held before"));
    // Cut to nothing and written longer than it was: read as the new file it
    // is, never from where the old one ended.
    const std::string letters(120, 'A');
    rewrite(folders_.control_file(), "p1 mod echo " + letters + " mod fade out 3000\n");
    ASSERT_TRUE(title.wait_for_message("control p1 "));
    EXPECT_THAT(title.ask("s3", "echo after it"), ElementsAre("control s3 | after it"));
    const auto result = title.stop();
    EXPECT_THAT(answer_lines_of(result.host_log, "p1"), ElementsAre("control p1 | " + letters + " mod fade out 3000"));
    EXPECT_FALSE(result.event("fade").has_value()) << "the title faded: a command was spliced from the middle of a line";
    for (const auto& line : result.host_log) EXPECT_FALSE(line.message.starts_with("control AAAA")) << line.text;
}

TEST_F(ConsoleControl, AnswersTwoThousandLinesInOrderOverSeveralTicks) {
    RunningTitle title(folders_, run_with_probe());
    ASSERT_TRUE(title.wait_for_message("host: installed"));
    // Written at once before the scripts run: each is queued, the first 100
    // with a line of their own.
    std::string lines;
    for (int line = 0; line < 2000; ++line) lines += fmt::format("q{} mod at {}\n", line, line);
    lines.pop_back();
    title.send(lines);
    title.wait_for_log([](const std::vector<HostLogLine>& log) {
        return counted_in_warnings(log, "control: {} more commands queued before the title's scripts run; only the "
                                        "first 100 are logged as queued") == 1900;
    });
    title.start_scripts();
    ASSERT_TRUE(title.wait_for_message("control q1999 "));
    const auto result = title.stop();
    const auto answers = answers_by_id(result.host_log);
    std::vector<std::uint64_t> ticks;
    for (int line = 0; line < 2000; ++line) {
        const std::string id = fmt::format("q{}", line);
        ASSERT_EQ(answers.count(id), 1u) << id;
        const auto& answer = answers.at(id);
        std::vector<std::string> expected;
        if (line < 100) expected.push_back("| queued: the title's scripts have not run yet");
        expected.push_back(fmt::format("| {} at tick ", line));
        ASSERT_EQ(answer.size(), expected.size()) << id << ": " << ::testing::PrintToString(answer);
        EXPECT_TRUE(answer.back().starts_with(expected.back())) << answer.back();
        ticks.push_back(std::stoull(answer.back().substr(expected.back().size())));
    }
    // In arrival order, a few milliseconds of each tick.
    EXPECT_TRUE(std::is_sorted(ticks.begin(), ticks.end()));
    EXPECT_GT(ticks.back(), ticks.front());
}

TEST_F(ConsoleControl, KeepsAtMost4096CommandsWhileTheGameThreadIsHeldWhateverIsAppended) {
    RunningTitle title(folders_, run_with_probe());
    ASSERT_TRUE(title.wait_for_message("host: installed"));
    title.start_scripts();
    ASSERT_TRUE(title.wait_for_message("mods: first tick"));
    title.send("h1 mod hold");
    ASSERT_TRUE(title.wait_for_message("[console_probe] the game thread held"));
    const auto process_id = read_title_record(folders_.record()).at(0)["pid"].get<DWORD>();
    const std::size_t before = private_bytes_of(process_id);

    // 128 MiB of lines of 512 bytes, 2 MiB at a time, each time until the
    // reader has taken it (list is answered at once).
    constexpr int chunks = 64, lines_per_chunk = 4096;
    for (int chunk = 0; chunk < chunks; ++chunk) {
        std::string bytes;
        for (int line = 0; line < lines_per_chunk; ++line) {
            std::string text = fmt::format("{}-{} mod echo {}-{} ", chunk, line, chunk, line);
            text.resize(511, 'x');
            bytes += text + "\n";
        }
        bytes += fmt::format("m{} mod list", chunk);
        title.send(bytes);
        ASSERT_TRUE(title.wait_for_message(fmt::format("control m{} ok: ", chunk)));
    }
    const std::size_t after = private_bytes_of(process_id);
    // The queue holds 4096 commands: the first chunk's; the rest is dropped,
    // and said so.
    EXPECT_EQ(counted_in_warnings(title.log(), "control: {} commands dropped: the queue for the game thread is full "
                                               "(4096 commands or 4194304 bytes wait)"),
              std::uint64_t{chunks - 1} * lines_per_chunk);
    // What the flood may cost: the queue's 4 MiB and a look's 4 MiB, twice over.
    EXPECT_LT(after, before + 16 * 1024 * 1024) << fmt::format("{} bytes before, {} after 128 MiB of lines", before, after);
    std::printf("title's private bytes: %zu with the game thread held, %zu after 128 MiB of lines\n", before, after);

    command_.set();
    ASSERT_TRUE(title.wait_for_message(fmt::format("control 0-{} ", lines_per_chunk - 1)));
    const auto result = title.stop();
    const auto answers = answers_by_id(result.host_log);
    EXPECT_THAT(answers.at("h1"), ElementsAre("| let go"));
    for (int line = 0; line < lines_per_chunk; ++line) {
        const std::string id = fmt::format("0-{}", line);
        ASSERT_EQ(answers.count(id), 1u) << id;
        EXPECT_TRUE(answers.at(id).at(0).starts_with(fmt::format("| 0-{} xxx", line))) << answers.at(id).at(0);
    }
    EXPECT_EQ(answers.count("1-0"), 0u);
    EXPECT_EQ(answers.count(fmt::format("{}-{}", chunks - 1, lines_per_chunk - 1)), 0u);
}

struct EndCase {
    std::string command;
    std::vector<std::string> answer;
};

TEST_F(ConsoleControl, EndsAndKillsOnlyScriptThreadsTheTitleHas) {
    RunningTitle title(folders_, started_as_runner(folders_));
    ASSERT_TRUE(title.wait_for_message("host: installed"));
    title.start_scripts();
    ASSERT_TRUE(title.wait_for_message(
        fmt::format("world: script {:08x} started", script_name_hash("ambient_population"))));
    const std::vector<EndCase> cases = {
        {"kill 77", {"error: no script thread 77"}},
        {"end 77", {"error: no script thread 77"}},
        // Nothing is ended when one of the threads is not there.
        {"kill 2 77", {"error: no script thread 77"}},
        {"end 0x3 78", {"error: no script thread 78"}},
        {"threads", {"| thread 1 name ~", "| thread 2 name ~", "| thread 3 name ~", "ok: 3 running scripts"}},
        {"kill 2", {"ok: ended: script threads 2"}},
        {"kill 2", {"error: no script thread 2"}},
        {"end 3", {"ok: asked to exit: script threads 3"}},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto& end = cases[index];
        SCOPED_TRACE(end.command);
        const std::string id = fmt::format("k{}", index);
        const auto answer = title.ask(id, end.command, end.answer.size());
        ASSERT_EQ(answer.size(), end.answer.size()) << ::testing::PrintToString(answer);
        for (std::size_t line = 0; line < answer.size(); ++line) {
            const std::string expected = "control " + id + " " + end.answer[line];
            if (expected.ends_with("~")) EXPECT_TRUE(answer[line].starts_with(expected.substr(0, expected.size() - 1))) << answer[line];
            else EXPECT_EQ(answer[line], expected);
        }
    }
    const auto result = title.stop();
    // The title was asked only about threads it had.
    std::vector<std::string> asked;
    for (const auto& event : result.record) {
        const std::string name = event.value("event", "");
        if (name == "thread_terminated" || name == "thread_exit_requested")
            asked.push_back(fmt::format("{} {} {}", name, event.value("thread", 0), event.value("found", false)));
    }
    EXPECT_THAT(asked, ElementsAre("thread_terminated 2 true", "thread_exit_requested 3 true"));
}

TEST_F(ConsoleControl, NamesTheCopyInTheSystemsTextOfADllThatDoesNotLoad) {
    zelk::testing::write_file(folders_.other_mods() / L"broken.dll", "MZ and then nothing a loader could use");
    RunningTitle title(folders_, started_as_runner(folders_));
    ASSERT_TRUE(title.wait_for_message("host: installed"));
    const auto process_id = read_title_record(folders_.record()).at(0)["pid"].get<DWORD>();
    const auto result = title.stop();
    // zelk.dll is the first copy, broken.dll the second.
    EXPECT_THAT(result.messages(),
                ::testing::Contains(fmt::format(" WARN zelk_host::mods: mods: broken not loaded: LoadLibrary failed (Bad "
                                                "EXE format for broken-{}-1.dll.)",
                                                process_id)));
}

}  // namespace
}  // namespace zelk::host::testing
