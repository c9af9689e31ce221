// The console's commands end to end: console lines written into the
// control file of a running title, one after another, each answer read
// from the host log and held against the table below; then what the title
// itself recorded of them.
#include "title_run.h"

#include "zelk/platform/windows_text.h"
#include "zelk/testing/temporary_folder.h"
#include "zelk/text/path_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <regex>
#include <utility>

namespace zelk::host::testing {
namespace {

// One console line and its answer. An expected line is the answer line
// after "control <id> " as written, or a regular expression when it begins
// with "~".
struct ConsoleCase {
    std::string command;
    std::vector<std::string> answer;
};

std::string hash_of(std::string_view script) { return fmt::format("{:08x}", script_name_hash(script)); }

// The help: each command padded with spaces to 31 characters, then its text.
const std::vector<std::string> help = {
    "| mod list                       the mods loaded, their ticks and commands",
    "| mod reload [name]              unloads and loads a mod again (all without a name)",
    "| mod natives [dump]             how many natives the image has; dump writes every hash to a file",
    "| mod call <hash|NAME> [args]    calls a native: args i:5 u:7 f:1.5 b:1 h:0x1234 g:<low>,<high> v:x,y,z s:text",
    "| mod notify <text>              a notice at the bottom of the screen",
    "| mod diag                       the script thread state native calls depend on",
    "| mod scripts                    every script thread: id, state, program and what it names",
    "| mod modes                      the title's game-mode table",
    "| mod threads                    every running script by the title's own iterator: id and name hash",
    "| mod end <id>...                asks script threads to exit (_REQUEST_THREAD_EXIT); ids from mod threads",
    "| mod kill <id>...               ends script threads at once (TERMINATE_THREAD)",
    "| mod fade in|out [ms]           fades the screen from or to black (the title's own fader; 500 ms)",
    "| mod <command> [args]           a command a mod added (list shows them)",
};

// The stand-in title's natives in the order of their hashes: those the API
// names, and the title's own three, which have no name.
const std::vector<std::pair<std::string, std::string>> title_natives = {
    {"07233640465cacf4", "REQUEST_MODEL"},        {"15fc343bfa7d41dc", "GET_HASH_KEY"},
    {"2b71bb3b5c463486", "SET_ENTITY_COORDS"},    {"3244fddee9eca11e", "DO_SCREEN_FADE_IN"},
    {"381852b473bc9a27", "GET_FRAME_TIME"},       {"414674caed30cd12", "GET_ENTITY_COORDS"},
    {"42999ca0ffe7a88a", "GET_ENTITY_HEADING"},   {"463447c772fd187f", "DO_SCREEN_FADE_OUT"},
    {"4c3c01880e5492c5", "GET_ID_OF_THIS_THREAD"}, {"545bc1ea8083799a", "IS_CONTROL_PRESSED"},
    {"66438cf504ce49c7", "IS_SCREEN_FADED_IN"},   {"67c7ee053aee8922", "GET_ENTITY_HEALTH"},
    {"6d52a96dbc06f896", "PLAYER_PED_ID"},        {"75b93ae37d5b85c9", "_REQUEST_THREAD_EXIT"},
    {"76af60c8cb252de3", ""},                     {"76af61c8cb252f96", ""},
    {"76af62c8cb253149", ""},                     {"7b0f36023d41e7b6", "DISPLAY_RADAR"},
    {"7ecf83994e489886", "SET_CLOCK_TIME"},       {"846236ce52dd0a38", "PLAYER_ID"},
    {"859369f77fbeca4a", "GET_CLOCK_HOURS"},      {"8b51ad32ed0c0ba3", "HAS_MODEL_LOADED"},
    {"98470747f6bf5cc5", "TERMINATE_THREAD"},     {"b792a508b0b9e54e", "DOES_ENTITY_EXIST"},
    {"c77370e96c0f1703", "DISPLAY_HUD"},          {"c82d5eaf2f67546e", "SET_ENTITY_HEADING"},
    {"c8c14757496b4bac", "IS_SCREEN_FADED_OUT"},  {"cc4f015204ebe143", "GET_PLAYER_PED"},
    {"ef319d74238c2870", "DISABLE_CONTROL_ACTION"}, {"f072df0591731d5d", "REQUEST_STREAMED_ASSET"},
    {"fbb74ab6211c7764", "GET_GAME_TIMER"},       {"fc0cda2765dd2956", "SET_ENTITY_HEALTH"},
};

std::vector<ConsoleCase> console_cases(const GameFolders& folders) {
    const std::string slots_empty = "0000000000000000 0000000000000000 0000000000000000";
    const auto dump_file = folders.local_app_data() / L"larp" / L"data" /
                           platform::wide_from_utf8(fmt::format("natives-{}.txt", title_build_record()["natives_file_id"].get<std::string>()));
    const std::string natives_count =
        "32 natives have stubs in this image; 29 of the 29 named in larp_mod_api::natives are among them";
    std::string thirty_three;
    for (int slot = 0; slot < 33; ++slot) thirty_three += " i:1";
    return {
        {"help", help},
        {"LIST",
         {R"(~ok: 2 mods; tick \d+)", "| zelk: 1 ticks, commands [hello, where]", "| ticker: 1 ticks, commands [ticks, hold]"}},
        {"hold", {"| holding the input"}},
        {"list",
         {R"(~ok: 2 mods; tick \d+)", "| zelk: 1 ticks, commands [hello, where]",
          "| ticker: 1 ticks, commands [ticks, hold], holding the input"}},
        {"hello a  b", {"| hello from the sample zelk.dll (a  b)"}},
        {"where", {"| player 256 at 120, -450.5, 30.25"}},
        {"ticks", {R"(~\| tick (\d+), script update \1, 0 out of step)"}},
        {"natives", {"ok: " + natives_count}},
        {"natives dump",
         {"| " + natives_count,
          "ok: 32 natives (hash, handler's offset in the title) -> " + text::utf8_of_path(dump_file)}},
        {"natives all", {"error: usage: mod natives [dump]"}},
        {"call GET_ENTITY_COORDS i:256",
         {"ok: GET_ENTITY_COORDS [414674caed30cd12] with 1 slots: int 1123024896, float 120, bool true, vector (120, "
          "-450.5, 30.25), entity 0x42f00000; slots 0000000042f00000 00000000c3e14000 0000000041f20000 0000000000000000"}},
        {"call set_entity_heading u:256 f:45.5",
         {"ok: SET_ENTITY_HEADING [c82d5eaf2f67546e] with 2 slots: int 0, float 0, bool false, vector (0, 0, 0), "
          "entity 0x0; slots 0000000000000000 " + slots_empty}},
        {"call 0x42999CA0FFE7A88A h:0x100",
         {"ok: GET_ENTITY_HEADING [42999ca0ffe7a88a] with 1 slots: int 1110835200, float 45.5, bool true, vector (45.5, "
          "0, 0), entity 0x42360000; slots 0000000042360000 " + slots_empty}},
        {"call GET_HASH_KEY s:Story000",
         {R"(~ok: GET_HASH_KEY \[15fc343bfa7d41dc\] with 1 slots: int 1532948478, float [^,]+, bool true, vector \([^)]+\), entity 0x5b5eeffe; slots 000000005b5eeffe( 0{16}){3})"}},
        {"call DOES_ENTITY_EXIST g:256,0",
         {R"(~ok: DOES_ENTITY_EXIST \[b792a508b0b9e54e\] with 1 slots: int 1, float [^,]+, bool true, vector \([^)]+\), entity 0x1; slots 0{15}1( 0{16}){3})"}},
        {"call", {"error: usage: mod call <hash|NAME> [args]"}},
        {"call NO_SUCH_NATIVE", {"error: `NO_SUCH_NATIVE` is not a hash or a native named in larp_mod_api::natives"}},
        {"call 0x1234", {"error: 0000000000001234: no stub for it in this image"}},
        {"call PLAYER_ID x5", {"error: `x5`: give kind:value (i: u: f: b: h: g: v: s:)"}},
        {"call PLAYER_ID q:5", {"error: `q:` is no kind (i: u: f: b: h: g: v: s:)"}},
        {"call PLAYER_ID v:1,2", {"error: v:1,2: three numbers"}},
        {"call PLAYER_ID" + thirty_three, {"error: 33 slots; a native takes at most 32"}},
        {"notify hello there", {"ok: notice shown for 5 s: hello there"}},
        {"notify", {"error: usage: mod notify <text>"}},
        {"diag",
         {R"(~\| title at 0x[0-9a-f]+, TLS index 0; answered on the game thread)",
          R"(~\| TLS block 0x[0-9a-f]+; its current script thread 0x0)",
          R"(~\| thread table at 0x[0-9a-f]+: 3 of 32 slots in use)",
          R"(~\| natives run in: script thread 1 at 0x[0-9a-f]+)",
          "| natives: 32 with stubs, 0 blocked, 0 harmless faults of 2000 allowed", "ok: what native calls depend on, above"}},
        {"scripts",
         {R"(~\| slot 0 id 0x1 state 1 thread 0x[0-9a-f]+ program 0x[0-9a-f]+ names )" + hash_of("startup"),
          R"(~\| slot 1 id 0x2 state 1 thread 0x[0-9a-f]+ program 0x[0-9a-f]+ names )" + hash_of("main"),
          R"(~\| slot 2 id 0x3 state 1 thread 0x[0-9a-f]+ program 0x[0-9a-f]+ names )" + hash_of("ambient_population"),
          "ok: 3 script threads, above"}},
        {"modes",
         {R"(~\| owner 0x[0-9a-f]+: 2 modes at 0x[0-9a-f]+; \+7790h 0x[0-9a-f]+)",
          R"(~\| mode 0: 0x)" + hash_of("story") + R"( 3:0x[0-9a-f]+)",
          R"(~\| mode 1: 0x)" + hash_of("freemode") + R"( 1:0x[0-9a-f]+)", "ok: 2 modes"}},
        {"threads",
         {"| thread 1 name " + hash_of("startup") + " (natives run here)", "| thread 2 name " + hash_of("main"),
          "| thread 3 name " + hash_of("ambient_population"), "ok: 3 running scripts"}},
        {"remove 2 0x2 0x202", {"ok: object 0x202 of type 0x2 removed from script thread 2"}},
        {"remove 2 0x2 0x202", {"error: script thread 2 has no object 0x202 of type 0x2"}},
        {"remove 99 0x1 0x1", {"error: no script thread 99"}},
        {"remove 2 0x2", {"error: usage: mod remove <thread id> <type> <id> (hex with 0x)"}},
        {"fade out 250", {"ok: fading out over 250 ms"}},
        {"fade in", {"ok: fading in over 500 ms"}},
        {"fade sideways", {"error: usage: mod fade in|out [ms]"}},
        {"end 3", {"ok: asked to exit: script threads 3"}},
        {"kill 2", {"ok: ended: script threads 2"}},
        {"end", {"error: usage: mod end <id>..."}},
        {"kill two", {"error: `two` is not a script thread id"}},
        {"threads", {"| thread 1 name " + hash_of("startup") + " (natives run here)", "ok: 1 running scripts"}},
        {"block GET_GAME_TIMER", {"ok: GET_GAME_TIMER [fbb74ab6211c7764]; blocked now: 1"}},
        {"call GET_GAME_TIMER", {"error: GET_GAME_TIMER faulted earlier in this run; not called again"}},
        {"unblock get_game_timer", {"ok: GET_GAME_TIMER [fbb74ab6211c7764]; blocked now: 0"}},
        {"call GET_GAME_TIMER", {R"(~ok: GET_GAME_TIMER \[fbb74ab6211c7764\] with 0 slots: int \d+, .*)"}},
        {"block 0x1234", {"error: 0000000000001234: no stub for it in this image"}},
        {"block", {"error: usage: mod block <hash|NAME>"}},
        {"reload nobody", {"error: no mod `nobody` loaded"}},
        {"reload ticker", {"ok: mod ticker reloaded"}},
        {"reload", {"| reloaded zelk", "| reloaded ticker", "ok: 2 mods reloaded"}},
        {"frobnicate now", {"error: no command `frobnicate` (mod help, mod list)"}},
    };
}

bool answer_line_matches(const std::string& line, const std::string& id, const std::string& expected) {
    const std::string prefix = "control " + id + " ";
    if (!line.starts_with(prefix)) return false;
    const std::string rest = line.substr(prefix.size());
    if (expected.starts_with("~")) return std::regex_match(rest, std::regex(expected.substr(1)));
    return rest == expected;
}

TEST(ConsoleCommands, AnswerEveryCommandAsTheTableSays) {
    GameFolders folders;
    folders.add_test_mod(L"ticker", folders.other_mods() / L"ticker.dll");
    RunningTitle title(folders, {.program = folders.title(), .environment = folders.runner_environment()});
    ASSERT_TRUE(title.wait_for_message("host: installed"));
    title.start_scripts();
    // All three of the title's scripts run.
    ASSERT_TRUE(title.wait_for_message(fmt::format("world: script {} started", hash_of("ambient_population"))));

    const auto cases = console_cases(folders);
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto& console = cases[index];
        const std::string id = fmt::format("c{}", index);
        SCOPED_TRACE(console.command);
        const auto answer = title.ask(id, console.command, console.answer.size());
        ASSERT_EQ(answer.size(), console.answer.size()) << ::testing::PrintToString(answer);
        for (std::size_t line = 0; line < answer.size(); ++line)
            EXPECT_TRUE(answer_line_matches(answer[line], id, console.answer[line]))
                << answer[line] << "\n  expected " << console.answer[line];
    }
    const auto result = title.stop();

    // No answer grew after it was read.
    for (std::size_t index = 0; index < cases.size(); ++index)
        EXPECT_EQ(answer_lines_of(result.host_log, fmt::format("c{}", index)).size(), cases[index].answer.size())
            << cases[index].command;
    // What the title saw of them.
    std::vector<std::string> effects;
    for (const auto& event : result.record) {
        const std::string name = event.value("event", "");
        if (name == "pool_removed" || name == "fade" || name.starts_with("thread_")) {
            auto fields = event;
            for (const char* noise : {"time", "time_us"}) fields.erase(noise);
            effects.push_back(fields.dump());
        }
    }
    EXPECT_THAT(effects, ::testing::ElementsAre(R"({"event":"pool_removed","id":514,"thread":2,"type":2})",
                                                R"({"event":"fade","milliseconds":250,"out":true})",
                                                R"({"event":"fade","milliseconds":500,"out":false})",
                                                R"({"event":"thread_exit_requested","found":true,"thread":3})",
                                                R"({"event":"thread_exited","thread":3})",
                                                R"({"event":"thread_terminated","found":true,"thread":2})"));
    // The dump holds every native of the title, by hash: the hash, where the
    // title says its handler lies, and the API's name for it.
    const auto handlers = result.event("native_handlers");
    ASSERT_TRUE(handlers.has_value());
    std::string dump;
    for (const auto& [hash, name] : title_natives) {
        const auto offset = (*handlers)["offsets"].value(hash, std::uint64_t{0});
        dump += fmt::format("{} {:#x}{}{}\n", hash, offset, name.empty() ? "" : " ", name);
    }
    EXPECT_EQ(zelk::testing::read_file(folders.local_app_data() / L"larp" / L"data" /
                                       platform::wide_from_utf8(fmt::format(
                                           "natives-{}.txt", title_build_record()["natives_file_id"].get<std::string>()))),
              dump);
}

}  // namespace
}  // namespace zelk::host::testing
