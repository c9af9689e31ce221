// The host in a real game process: the stand-in title, started as a runner
// starts the game, loads zelk_host.dll from its mods folder; the tests read
// the host's log and the title's record.
#include "title_run.h"

#include "zelk/platform/windows_text.h"
#include "zelk/testing/temporary_folder.h"
#include "zelk/text/path_text.h"
#include "zelk/text/utf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace zelk::host::testing {
namespace {

using ::testing::ElementsAre;
using zelk::text::utf8_of_path;
using zelk::platform::utf8_from_wide;

const std::string bridge_line = " INFO zelk_host::host: host: Zelk mod API bridge (Neo/stock DLL loaders) version=4 size=184";
const std::string standing_by_at_start =
    " INFO zelk_host::host: host: existing mod API v4 runner owns Zelk initialization; bridge standing by";
// The ending tells the two cases apart: this one is logged when the table arrives while the host
// waits for the title's image, the one above when it is there before the client is looked for.
const std::string standing_by_in_wait =
    " INFO zelk_host::host: host: existing mod API v4 runner owns Zelk initialization; no bridge title hooks installed";

std::string loaded_line(const GameFolders& folders) {
    return " INFO zelk_host::host: host: DLL loaded; locating Zelk client module=" +
           utf8_of_path(folders.mods_folder() / L"zelk_host.dll");
}

// The folder is that of the client that was chosen, which need not be the host's own.
std::string client_found_line(const std::filesystem::path& folder) {
    return " INFO zelk_host::host: host: client found; waiting for the title and TLS patches folder=" +
           utf8_of_path(folder);
}

// Levels are padded to five characters, so ERROR has no space before it where INFO and WARN have
// one.
std::string not_installed(const std::string& reason) { return "ERROR zelk_host::host: host: not installed: " + reason; }

// A little-endian u32 of the file, where the PE format puts it.
std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
    // memcpy because the offset may be unaligned. Nothing checks the length, so at + 4 must lie
    // within the bytes.
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// The title's time stamp and image size, read from its file: the PE header
// starts at the offset held at 0x3C; its time stamp is 8 bytes in, the
// optional header's SizeOfImage 24 + 56.
std::string title_verified_line(const std::filesystem::path& title) {
    const std::string bytes = zelk::testing::read_file(title);
    // With a header at 0x80 the time stamp is read at 0x88 and the image size at 0xD0. The 24 is
    // the 4-byte signature and the 20-byte file header that come before the optional header.
    const std::uint32_t header = u32_at(bytes, 0x3C);
    return fmt::format(" INFO zelk_host::host: host: title verified; looking for its executable image title={} "
                       "timestamp={} image_size={}",
                       utf8_of_path(title), u32_at(bytes, header + 8), u32_at(bytes, header + 24 + 56));
}

TEST(HostStartup, EndsInstalledInTheSupportedTitle) {
    GameFolders folders;
    const auto run = run_title(folders, started_as_runner(folders));
    const auto started = run.event("started");
    ASSERT_TRUE(started.has_value());
    // The base and the TLS slot may differ from run to run, so the expected line takes them from
    // the title's own account of itself.
    const std::string image_base = (*started)["image_base"];
    const unsigned tls_index = (*started)["tls_index"];
    // The title's scripts wait: no tick runs, so the start-up's lines are all.
    EXPECT_THAT(run.startup_messages(),
                ElementsAre(bridge_line, loaded_line(folders), client_found_line(folders.mods_folder()),
                            title_verified_line(folders.title()),
                            fmt::format(" INFO zelk_host::host: host: executable title image found at {} tls_index={}",
                                        image_base, tls_index),
                            " INFO zelk_host::world: world: script starts and the game mode's content open to mods",
                            " INFO zelk_host::mods: mods: natives found by their stubs natives=32",
                            " INFO mod: [zelk] sample client loaded",
                            " INFO zelk_host::mods: mods: the bare content asked for",
                            " INFO zelk_host::mods: mods: loaded zelk (1 ticks, 2 commands: hello, where)",
                            " INFO zelk_host::mods: mods: ready; ticks start with the title's scripts folder=" +
                                utf8_of_path(folders.mods_folder()) + " loaded=1 ticks=1",
                            " INFO zelk_host::host: host: installed"));
    // LARP_MODS names the client's folder in the game process from then on.
    EXPECT_EQ(run.larp_mods_at_exit(), utf8_of_path(folders.mods_folder()));
    // The game went on running until it was asked to stop.
    const auto exit = run.event("exit");
    // The reason matters as much as the event: it shows the title left because it was asked to,
    // with the host installed in it.
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ((*exit)["reason"], "stop file");
}

TEST(HostStartup, EmptiesTheLogAtEachStartAndMakesItsFolder) {
    GameFolders folders;
    // Makes sure the folder is missing beforehand, or the first run would not show that the host
    // makes it.
    ASSERT_FALSE(std::filesystem::exists(folders.host_log().parent_path()));
    const auto first = run_title(folders, started_as_runner(folders));
    ASSERT_FALSE(first.host_log.empty());
    EXPECT_EQ(first.startup_lines().back().message, "host: installed");

    // Over 100000 bytes, far more than a start-up logs: a host that wrote over the old text
    // without cutting the file would leave a tail of x behind.
    zelk::testing::write_file(folders.host_log(), "an old line that must go\n" + std::string(100000, 'x') + "\n");
    const auto second = run_title(folders, started_as_runner(folders));
    ASSERT_FALSE(second.host_log.empty());
    EXPECT_EQ(second.startup_lines().front().message,
              "host: Zelk mod API bridge (Neo/stock DLL loaders) version=4 size=184");
    // The same number of lines as the first run, so the second neither added to an old log nor
    // left something out.
    EXPECT_EQ(second.startup_lines().size(), first.startup_lines().size());
    // The later run's first line has to be newer than the earlier run's last, which rules out
    // lines left over from the first run.
    EXPECT_GT(second.startup_lines().front().time_us, first.startup_lines().back().time_us);
}

TEST(HostStartup, RunsOnWithoutALogWhenTheLogCannotBeOpened) {
    GameFolders folders;
    auto run = started_as_runner(folders);
    // A folder where the file should be: CreateFile cannot open it.
    std::filesystem::create_directories(folders.root() / L"log-is-a-folder");
    run.environment[L"ZELK_HOST_LOG"] = (folders.root() / L"log-is-a-folder").native();
    // With no log to show that the start-up is over, the run is ended by an event in the title's
    // own record instead.
    run.ending_event = "environment_changed";
    const auto result = run_title(folders, run);
    EXPECT_TRUE(std::filesystem::is_directory(folders.root() / L"log-is-a-folder"));
    // Nothing logged, yet start-up went through to LARP_MODS.
    EXPECT_EQ(result.larp_mods_at_exit(), utf8_of_path(folders.mods_folder()));
}

TEST(HostStartup, LogsBesideTheHostWhenNoLogIsNamed) {
    GameFolders folders;
    auto run = started_as_runner(folders);
    // nullopt takes the variable out of the title's environment, which is not the same as setting
    // it to an empty text.
    run.environment[L"ZELK_HOST_LOG"] = std::nullopt;
    // The run has to watch the place where the log will now appear, since the variable no longer
    // names it.
    run.watched_log = folders.mods_folder() / L"zelk-host.log";
    run_title(folders, run);
    // The frame hooks' lines are left out so that the last line can be compared, whatever those
    // hooks log and when.
    const auto lines = without_frame_hooks(read_host_log(folders.mods_folder() / L"zelk-host.log"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().message, "host: installed");
}

struct OfferedTable {
    const wchar_t* size;
    const wchar_t* version;
    bool runner_owns_api;
};

class RunnerTableAtLoad : public ::testing::TestWithParam<OfferedTable> {};

// The loader calls larp_mod_main right after loading, before the host
// thread can run: the flag is seen before the client is looked for.
TEST_P(RunnerTableAtLoad, MakesTheHostStandByOnlyForAV4Table) {
    GameFolders folders;
    auto run = started_as_runner(folders);
    run.environment[L"ZELK_STAND_IN_OFFER_API"] = L"at-load";
    run.environment[L"ZELK_STAND_IN_API_SIZE"] = GetParam().size;
    run.environment[L"ZELK_STAND_IN_API_VERSION"] = GetParam().version;
    const auto result = run_title(folders, run);
    // Without this, the cases where the host installs would also pass if the title had offered no
    // table at all.
    ASSERT_TRUE(result.event("api_offered").has_value());
    if (GetParam().runner_owns_api) {
        // Three lines and no more: the host stood by before it looked for a client, so there is no
        // "client found" line.
        EXPECT_THAT(result.startup_messages(), ElementsAre(bridge_line, loaded_line(folders), standing_by_at_start));
        EXPECT_EQ(result.larp_mods_at_exit(), nullptr);
    } else {
        ASSERT_FALSE(result.host_log.empty());
        // A table that is too small or too old changes nothing: the start-up runs to its usual
        // end.
        EXPECT_EQ(result.startup_lines().back().message, "host: installed");
    }
}

// 183 and 3 each miss their limit by one while the other value is good, so each limit is tested by
// itself.
INSTANTIATE_TEST_SUITE_P(Tables, RunnerTableAtLoad,
                         ::testing::Values(OfferedTable{L"184", L"4", true}, OfferedTable{L"256", L"5", true},
                                           OfferedTable{L"183", L"4", false}, OfferedTable{L"184", L"3", false}));

TEST(HostStartup, WaitsForLateTlsPatchesThenInstalls) {
    GameFolders folders;
    auto run = started_as_runner(folders);
    run.environment[L"ZELK_STAND_IN_TLS_PATCH_DELAY_MS"] = L"1500";
    const auto result = run_title(folders, run);
    const auto applied = result.event("tls_patches_applied");
    ASSERT_TRUE(applied.has_value());
    const auto startup = result.startup_lines();
    // Searched for by its beginning, because the rest of the line holds the base and the slot of
    // this run.
    const auto found_line = std::find_if(startup.begin(), startup.end(), [](const HostLogLine& line) {
        return line.message.starts_with("host: executable title image found at");
    });
    ASSERT_NE(found_line, startup.end());
    const auto& found = *found_line;
    // Found by the first pass after the patches, not before them.
    EXPECT_GE(found.time_us, (*applied)["time_us"].get<std::int64_t>());
    // One second in microseconds, as the room left for the next pass over the image and for a slow
    // machine.
    EXPECT_LE(found.time_us - (*applied)["time_us"].get<std::int64_t>(), 1'000'000);
    EXPECT_EQ(result.startup_lines().back().message, "host: installed");
}

TEST(HostStartup, StandsByWithin20MsWhenTheRunnerOffersTheApiDuringTheWait) {
    GameFolders folders;
    auto run = started_as_runner(folders);
    run.environment[L"ZELK_STAND_IN_TLS_PATCH_DELAY_MS"] = L"6000";
    // The table comes at 1500 ms and the TLS patches not before 6000 ms, which leaves 4.5 seconds
    // in which the host can be nowhere but in its wait for the image.
    run.environment[L"ZELK_STAND_IN_OFFER_API"] = L"after:1500";
    const auto result = run_title(folders, run);
    // The title may record an offer for other DLLs too, so the event is picked by the DLL's name;
    // the host's reaction is measured from that one.
    std::optional<std::int64_t> offered_to_host;
    for (const auto& event : result.record) {
        if (event.value("event", "") == "api_offered" && event.value("dll", "").ends_with("zelk_host.dll"))
            offered_to_host = event["time_us"].get<std::int64_t>();
    }
    ASSERT_TRUE(offered_to_host.has_value());
    // The log must end with the stand-by line: the title was verified, but no image was found and
    // nothing was installed.
    EXPECT_THAT(result.startup_messages(), ElementsAre(bridge_line, loaded_line(folders), client_found_line(folders.mods_folder()),
                                               title_verified_line(folders.title()), standing_by_in_wait));
    ASSERT_FALSE(result.host_log.empty());
    const std::int64_t reaction = result.startup_lines().back().time_us - *offered_to_host;
    // Below zero would mean that the host stood by before it had the table, for some other reason.
    EXPECT_GE(reaction, 0);
    EXPECT_LE(reaction, 20'000) << "the host stood by " << reaction << " us after the table arrived";
    EXPECT_EQ(result.larp_mods_at_exit(), nullptr);
}

struct ClientDllCase {
    const char* what;
    // The value of ZELK_CLIENT_DLL, given the game folders.
    std::function<std::wstring(const GameFolders&)> value;
    bool accepted;
};

class ClientDllVariable : public ::testing::TestWithParam<ClientDllCase> {};

// Accepted values lead to a full installation from the named folder; refused ones end the start-up
// at once, without falling back on the client that lies beside the host.
TEST_P(ClientDllVariable, MustNameAnExistingAbsoluteZelkDll) {
    GameFolders folders;
    auto run = started_as_runner(folders);
    // Called once and kept, because some of these functions also make the folder or the file that
    // they name.
    const std::wstring value = GetParam().value(folders);
    run.environment[L"ZELK_CLIENT_DLL"] = value;
    const auto result = run_title(folders, run);
    // The client's line is the third, so there must be at least three before it is indexed.
    ASSERT_GE(result.host_log.size(), 3u);
    if (GetParam().accepted) {
        const auto folder = std::filesystem::path(value).parent_path();
        EXPECT_EQ(result.startup_messages()[2], client_found_line(folder));
        EXPECT_EQ(result.startup_lines().back().message, "host: installed");
        // LARP_MODS follows the client: with ZELK.DLL in the Client folder it names that folder,
        // not the mods folder the host was loaded from.
        EXPECT_EQ(result.larp_mods_at_exit(), utf8_of_path(folder));
    } else {
        EXPECT_THAT(result.startup_messages(),
                    ElementsAre(bridge_line, loaded_line(folders),
                                not_installed("ZELK_CLIENT_DLL must name an existing absolute zelk.dll path: " +
                                              utf8_from_wide(value))));
        EXPECT_EQ(result.larp_mods_at_exit(), nullptr);
    }
}

// Puts a copy of the real client under another name or folder, so that a refusal can come from the
// name alone and not from the contents. copy_file fails if the target exists, so a name can be
// used once for each set of folders.
std::wstring client_elsewhere(const GameFolders& folders, const wchar_t* name) {
    const auto path = folders.root() / L"Client" / name;
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::copy_file(folders.mods_folder() / L"zelk.dll", path);
    return path.native();
}

INSTANTIATE_TEST_SUITE_P(
    Values, ClientDllVariable,
    ::testing::Values(
        ClientDllCase{"relative", [](const GameFolders&) { return std::wstring(L"Mods\\zelk.dll"); }, false},
        ClientDllCase{"a folder", [](const GameFolders& f) { return f.mods_folder().native(); }, false},
        ClientDllCase{"a folder named zelk.dll",
                      [](const GameFolders& f) {
                          // The path is absolute, exists and has the right name; what is wrong is
                          // that it leads to a folder.
                          std::filesystem::create_directories(f.root() / L"zelk.dll");
                          return (f.root() / L"zelk.dll").native();
                      },
                      false},
        ClientDllCase{"client.dll", [](const GameFolders& f) { return client_elsewhere(f, L"client.dll"); }, false},
        ClientDllCase{"missing", [](const GameFolders& f) { return (f.root() / L"none" / L"zelk.dll").native(); }, false},
        ClientDllCase{"empty", [](const GameFolders&) { return std::wstring(); }, false},
        ClientDllCase{"ZELK.DLL elsewhere", [](const GameFolders& f) { return client_elsewhere(f, L"ZELK.DLL"); }, true}));

TEST(HostStartup, NamesBothPlacesWhenNoClientIsFound) {
    GameFolders folders;
    std::filesystem::remove(folders.mods_folder() / L"zelk.dll");
    auto run = started_as_runner(folders);
    // With the variable gone the host searches for itself. Set to an empty text, it would be
    // refused instead, as the "empty" case above shows.
    run.environment[L"ZELK_CLIENT_DLL"] = std::nullopt;
    const auto result = run_title(folders, run);
    EXPECT_THAT(result.startup_messages(),
                ElementsAre(bridge_line, loaded_line(folders),
                            not_installed(fmt::format("Zelk client missing: expected {} or {}",
                                                      utf8_of_path(folders.mods_folder() / L"zelk" / L"zelk.dll"),
                                                      utf8_of_path(folders.mods_folder() / L"zelk.dll")))));
}

TEST(HostStartup, PrefersTheZelkSubfolderToTheHostsOwnFolder) {
    GameFolders folders;
    std::filesystem::create_directories(folders.mods_folder() / L"zelk");
    // Both places now hold a client, so the result shows which is preferred and not merely which
    // exists.
    std::filesystem::copy_file(folders.mods_folder() / L"zelk.dll", folders.mods_folder() / L"zelk" / L"zelk.dll");
    auto run = started_as_runner(folders);
    run.environment[L"ZELK_CLIENT_DLL"] = std::nullopt;
    const auto result = run_title(folders, run);
    ASSERT_GE(result.host_log.size(), 3u);
    EXPECT_EQ(result.startup_messages()[2], client_found_line(folders.mods_folder() / L"zelk"));
    EXPECT_EQ(result.startup_lines().back().message, "host: installed");
    EXPECT_EQ(result.larp_mods_at_exit(), utf8_of_path(folders.mods_folder() / L"zelk"));

    // With only the one beside the host, that one.
    std::filesystem::remove_all(folders.mods_folder() / L"zelk");
    // The same settings again with the subfolder gone: the search must fall through to the second
    // place.
    const auto beside = run_title(folders, run);
    ASSERT_GE(beside.host_log.size(), 3u);
    EXPECT_EQ(beside.startup_messages()[2], client_found_line(folders.mods_folder()));
}

struct CommandLineCase {
    const char* what;
    const wchar_t* program_name;            // the copy of the title that runs
    std::vector<std::wstring> arguments;    // "{title}" is replaced by the title's path in upper case
    bool names_the_title;
};

class TitleOnTheCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(TitleOnTheCommandLine, IsFoundByItsFileNameInAnyLetterCase) {
    GameFolders folders;
    // For a name that differs in letter case alone the title is renamed, since a copy would have
    // the same path to Windows; for other names it is copied, and the title stays where {title}
    // points.
    const auto program = folders.game_folder() / GetParam().program_name;
    // The title itself under another letter case, or a copy under another name.
    if (_wcsicmp(GetParam().program_name, L"game_scarlett_master.exe") == 0) std::filesystem::rename(folders.title(), program);
    else std::filesystem::copy_file(folders.title(), program);
    auto run = started_as_runner(folders);
    run.program = program;
    // Without the variable the host has nothing but the command line to go by.
    run.environment[L"LARP_GAME_EXE"] = std::nullopt;
    // Names the existing title in capitals; file names are matched without regard to case, so it
    // opens the same file.
    const auto named = folders.game_folder() / L"GAME_SCARLETT_MASTER.EXE";
    for (const auto& argument : GetParam().arguments)
        run.arguments.push_back(argument == L"{title}" ? named.native() : argument);
    const auto result = run_title(folders, run);
    ASSERT_GE(result.host_log.size(), 4u);
    if (GetParam().names_the_title) {
        // The log must show the path as the command line had it. Without arguments that is the
        // program itself; for launcher_of_the_game.exe run {title} it is the path in capitals, not
        // the launcher that is running.
        EXPECT_EQ(result.startup_messages()[3], title_verified_line(GetParam().arguments.empty() ? program : named));
        EXPECT_EQ(result.startup_lines().back().message, "host: installed");
    } else {
        EXPECT_EQ(result.startup_messages().back(),
                  not_installed("the title's file is named neither by LARP_GAME_EXE nor the command line"));
        EXPECT_EQ(result.larp_mods_at_exit(), nullptr);
    }
}

// The last case runs a true copy of the title and is refused all the same: the host goes by names
// on the command line, not by what the running program contains.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, TitleOnTheCommandLine,
    ::testing::Values(CommandLineCase{"the program itself", L"game_scarlett_master.exe", {}, true},
                      CommandLineCase{"the program in capitals", L"GAME_SCARLETT_MASTER.EXE", {}, true},
                      CommandLineCase{"a later argument", L"launcher_of_the_game.exe", {L"run", L"{title}"}, true},
                      CommandLineCase{"not named", L"other_game.exe", {L"run", L"--execute"}, false}));

TEST(HostStartup, ReportsATitleFileThatCannotBeRead) {
    GameFolders folders;
    auto run = started_as_runner(folders);
    // The running program is still the real title. The variable takes precedence, and a file it
    // names that is missing is an error, not a reason to try the command line.
    run.environment[L"LARP_GAME_EXE"] = (folders.game_folder() / L"missing.exe").native();
    const auto result = run_title(folders, run);
    ASSERT_FALSE(result.host_log.empty());
    EXPECT_EQ(result.startup_messages().back(),
              not_installed("the title's file is not read: File not found."));
    EXPECT_EQ(result.larp_mods_at_exit(), nullptr);
}

TEST(HostStartup, RefusesATitleOfAnotherBuild) {
    GameFolders folders;
    // One byte of the title changed: it runs as before, with another digest.
    std::string bytes = zelk::testing::read_file(folders.title());
    const auto marker = bytes.find("change a byte here");
    ASSERT_NE(marker, std::string::npos);
    // One letter for another keeps the length, so every offset and header value stays as it was
    // and the digest alone gives the change away.
    bytes[marker] = 'C';
    std::filesystem::remove(folders.title());
    zelk::testing::write_file(folders.title(), bytes);
    const auto result = run_title(folders, started_as_runner(folders));
    // Shows that the changed title did start, so the refusal below comes from the host's check and
    // not from a program that failed to run.
    ASSERT_TRUE(result.event("started").has_value());
    EXPECT_EQ(result.startup_messages().back(),
              not_installed(fmt::format("unsupported title build (BLAKE3 {}); no title hooks were installed",
                                        blake3_of_file(folders.title()))));
    EXPECT_EQ(result.larp_mods_at_exit(), nullptr);
}

// The digest is checked before the headers: a 63-byte file is another build.
TEST(HostStartup, RefusesA63ByteTitleFileAsAnotherBuild) {
    GameFolders folders;
    const auto tiny = folders.root() / L"tiny" / L"game_scarlett_master.exe";
    zelk::testing::write_file(tiny, std::string(63, 'M'));
    auto run = started_as_runner(folders);
    // The tiny file is named but not run: the host checks the file the variable points to, while
    // the process around it is the unchanged title.
    run.environment[L"LARP_GAME_EXE"] = tiny.native();
    const auto result = run_title(folders, run);
    EXPECT_EQ(result.startup_messages().back(),
              not_installed("unsupported title build (BLAKE3 "
                            "bec774ed3324befd96b3fe468bcc008b5bc82d44477f1a4bd9f1bf9802401e22); no title hooks were "
                            "installed"));
}

}  // namespace
}  // namespace zelk::host::testing
