// The title hooks and the natives in a real title process: script starts
// that mods may refuse, the bare content while a mod asks for it, natives
// that fault under the guard.
#include "title_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

namespace zelk::host::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// In the title's record a content event holds the key it asked for and the key it got. It asks for
// story_key each time and gets bare_key instead while a mod asks for the bare content.
constexpr std::uint32_t story_key = 0x5B5EEFFE;
constexpr std::uint32_t bare_key = 0xFF2E93E0;

// The messages one mod logged, in log order and without their tag: "[faulter] abc" comes back as
// "abc" for the tag "faulter".
std::vector<std::string> mod_lines(const std::vector<HostLogLine>& log, std::string_view tag) {
    std::vector<std::string> lines;
    const std::string prefix = fmt::format("[{}] ", tag);
    for (const auto& line : log)
        if (line.target == "mod" && line.message.starts_with(prefix)) lines.push_back(line.message.substr(prefix.size()));
    return lines;
}

// Checks a refusal from both sides: the host's log says what it decided, and the title's own
// record says what really started.
TEST(ScriptStarts, AreLeftToTheModsAndARefusedScriptIsNotStarted) {
    GameFolders folders;
    folders.add_test_mod(L"refuser", folders.other_mods() / L"refuser.dll");
    RunningTitle title(folders, started_as_runner(folders));
    ASSERT_TRUE(title.wait_for_message("host: installed"));
    title.start_scripts();
    const auto ambient = script_name_hash("ambient_population");
    // Waiting for the refusal before stopping makes sure that all three starts have been decided;
    // stopping earlier could cut the list short.
    ASSERT_TRUE(title.wait_for_message(fmt::format("world: script {:08x} not started", ambient)));
    const auto result = title.stop();

    // Keeps only the lines about single scripts; the general line that begins "world: script
    // starts" would otherwise match the same prefix.
    std::vector<std::string> world;
    for (const auto& line : result.host_log)
        if (line.target == "zelk_host::world" && line.message.starts_with("world: script ") &&
            !line.message.starts_with("world: script starts"))
            world.push_back(line.message);
    // ElementsAre fixes the order as well as the set. The refused script has no thread number,
    // because no thread was made for it.
    EXPECT_THAT(world, ElementsAre(fmt::format("world: script {:08x} started (thread 1)", script_name_hash("startup")),
                                   fmt::format("world: script {:08x} started (thread 2)", script_name_hash("main")),
                                   fmt::format("world: script {:08x} not started: a mod refused it", ambient)));
    // What the title itself started.
    std::vector<std::uint32_t> started;
    // The refused script must be missing here too, which the host's log alone could not prove.
    for (const auto& event : result.record)
        if (event.value("event", "") == "script_started") started.push_back(event["name_hash"].get<std::uint32_t>());
    EXPECT_THAT(started, ElementsAre(script_name_hash("startup"), script_name_hash("main")));
}

// Switches the request on, off and on again in one run and looks at the content the title gets
// after each switch.
TEST(BareContent, TakesTheStorysPlaceOnlyWhileAModAsksForIt) {
    GameFolders folders;
    // A client that does not ask; the asker comes from zelk-mods.
    folders.add_test_mod(L"ticker", folders.mods_folder() / L"zelk.dll");
    folders.add_test_mod(L"bare_asker", folders.other_mods() / L"bare_asker.dll");
    RunningTitle title(folders, started_as_runner(folders));
    ASSERT_TRUE(title.wait_for_message("host: installed"));
    title.start_scripts();
    // Reads the whole record afresh on each call, as the title is still adding to it, and gives
    // nothing until the nth content event, counted from 0, is there.
    const auto content_key = [&](std::size_t nth) -> std::optional<std::uint32_t> {
        std::vector<std::uint32_t> keys;
        for (const auto& event : read_title_record(folders.record()))
            if (event.value("event", "") == "content") keys.push_back(event["key"].get<std::uint32_t>());
        return nth < keys.size() ? std::optional(keys[nth]) : std::nullopt;
    };
    // Gives up after 600 looks of 50 ms, about 30 seconds. The caller then compares an empty
    // optional with a key, which fails the expectation instead of hanging the test.
    const auto content_seen = [&](std::size_t nth) {
        // The title looks at the story's content once a second.
        for (int look = 0; look < 600 && !content_key(nth); ++look) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return content_key(nth);
    };
    // The mod asks while it loads, so the bare content comes first. Each switch below is sent only
    // after the content before it was seen; a switch sent sooner could fall between two looks of
    // the title and leave no event.
    EXPECT_EQ(content_seen(0), bare_key);
    EXPECT_THAT(title.ask("1", "bare off"), ElementsAre("control 1 | not asking"));
    EXPECT_EQ(content_seen(1), story_key);
    EXPECT_THAT(title.ask("2", "bare on"), ElementsAre("control 2 | asking for the bare content"));
    EXPECT_EQ(content_seen(2), bare_key);
    const auto result = title.stop();

    std::vector<std::string> bare_lines;
    for (const auto& line : result.host_log)
        if (line.message.find("bare content") != std::string::npos) bare_lines.push_back(line.message);
    // The bare content is given twice but its "world:" line comes once. The reply to "bare off" is
    // missing because "not asking" does not hold the words searched for, while the reply to "bare
    // on" does.
    EXPECT_THAT(bare_lines,
                ElementsAre("mods: the bare content asked for",
                            "world: the story's content asked for; the bare content given (a mod asked for it)",
                            "mods: the bare content no longer asked for", "mods: the bare content asked for",
                            "control 2 | asking for the bare content"));
    // Whatever was given, the title must have gone on asking for the story: the host changes the
    // answer, not the request.
    for (const auto& event : result.record) {
        if (event.value("event", "") == "content") {
            EXPECT_EQ(event["asked"].get<std::uint32_t>(), story_key);
        }
    }
}

// The faulter makes its calls in its first two ticks; this test reads back both what the mod was
// answered and what the host warned.
TEST(NativeFaults, AreCaughtABadCallIsBlockedAndTheTwoThousandAndFirstHarmlessOneBlocksToo) {
    GameFolders folders;
    folders.add_test_mod(L"faulter", folders.other_mods() / L"faulter.dll");
    RunningTitle title(folders, started_as_runner(folders));
    ASSERT_TRUE(title.wait_for_message("host: installed"));
    title.start_scripts();
    // The last line the mod logs, so by then every call has been made and the title may be
    // stopped.
    ASSERT_TRUE(title.wait_for_message("[faulter] has_native REQUEST_STREAMED_ASSET"));
    const auto result = title.stop();

    EXPECT_THAT(mod_lines(result.host_log, "faulter"),
                ElementsAre("33 arguments 0, missing arguments 0, unknown hash 0",
                            "from its own thread 0; has_native GET_GAME_TIMER 1, unknown 0",
                            "GET_GAME_TIMER with no result buffer 1",
                            "GET_HASH_KEY of a bad pointer: 0, then 0, then 0",
                            "2000 harmless faults answered 0; the next 0, then 0",
                            "has_native REQUEST_STREAMED_ASSET 1 after it was blocked"));
    std::vector<std::string> faults;
    // The level keeps its padding to five characters, hence the space before WARN.
    for (const auto& line : result.host_log)
        if (line.target == "zelk_host::mods" && line.level == " WARN") faults.push_back(line.message);
    // Two for GET_HASH_KEY (the fault and one refusal), 2000 allowed faults, then two for the
    // blocked asset call (the fault and one refusal). It must be an ASSERT, because the indexes
    // below rely on this size.
    ASSERT_EQ(faults.size(), 2u + 2000u + 2u);
    EXPECT_THAT(faults[0], StartsWith("mods: GET_HASH_KEY faulted: access violation (0xc0000005) at title+0x"));
    EXPECT_THAT(faults[0], ::testing::EndsWith("; blocked for the rest of this run (mod faulter)"));
    EXPECT_EQ(faults[1], "mods: GET_HASH_KEY faulted earlier in this run; not called again (mod faulter)");
    // The asset fault has to be at the exact place the title's build recorded, as that is how the
    // test knows it for the harmless one; the GET_HASH_KEY fault is checked only up to its offset.
    const std::string harmless_at =
        fmt::format("access violation (0xc0000005) at title+{}", title_build_record()["harmless_fault"].get<std::string>());
    for (int number = 1; number <= 2000; ++number) {
        // Two warnings come before these, so number 1 is at index 2 and number 2000 at index 2001.
        // ASSERT ends the test at the first mismatch instead of printing up to 2000 failures.
        ASSERT_EQ(faults[1 + number], fmt::format("mods: REQUEST_STREAMED_ASSET faulted: {}; a known harmless fault ({} of "
                                                  "2000 allowed this run), not blocked (mod faulter)",
                                                  harmless_at, number));
    }
    // The 2001st fault, one past the allowance, is reported as a block like any other.
    EXPECT_EQ(faults[2002], fmt::format("mods: REQUEST_STREAMED_ASSET faulted: {}; blocked for the rest of this run (mod "
                                        "faulter)",
                                        harmless_at));
    EXPECT_EQ(faults[2003],
              "mods: REQUEST_STREAMED_ASSET faulted earlier in this run; not called again (mod faulter)");
    // The game went on as if nothing had happened.
    const auto exit = result.event("exit");
    // A reason of "stop file" shows that the title ended because the test asked, not through one
    // of the faults.
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ((*exit)["reason"], "stop file");
    EXPECT_EQ(count_messages(result.host_log, "mods: first tick: the title's scripts run, natives can be called"), 1u);
}

}  // namespace
}  // namespace zelk::host::testing
