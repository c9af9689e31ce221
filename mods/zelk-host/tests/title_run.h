// Running the stand-in title as a runner would start the game, with the
// host in its mods folder, and reading what the host logged and what the
// title recorded.
#pragma once

#include "zelk/testing/program_run.h"
#include "zelk/testing/temporary_folder.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelk::host::testing {

struct HostLogLine {
    std::string text;
    std::int64_t time_us = 0;
    std::string level;
    std::string target;
    std::string message;  // with the fields that follow it
};

// Lines that do not have the log's own form fail the test that reads them.
std::vector<HostLogLine> read_host_log(const std::filesystem::path& path);
// The complete lines of a log the host may still be writing; a line being
// written is not read yet, nor is anything without the log's form.
std::vector<HostLogLine> read_host_log_so_far(const std::filesystem::path& path);
std::vector<nlohmann::json> read_title_record(const std::filesystem::path& path);

// A game folder with the stand-in title, a mods folder with zelk_host.dll
// and the sample zelk.dll, and a logs folder, all in a temporary folder.
class GameFolders {
public:
    GameFolders();
    const std::filesystem::path& root() const { return temporary_.path(); }
    std::filesystem::path game_folder() const { return root() / L"Game"; }
    std::filesystem::path title() const { return game_folder() / L"game_scarlett_master.exe"; }
    std::filesystem::path mods_folder() const { return root() / L"Mods"; }
    std::filesystem::path host_log() const { return root() / L"Logs" / L"zelk-host.log"; }
    std::filesystem::path record() const { return root() / L"title-record.jsonl"; }
    // The game's LOCALAPPDATA, and the mods' copies and data under it.
    std::filesystem::path local_app_data() const { return root() / L"AppData" / L"Local"; }
    std::filesystem::path mod_copies() const { return local_app_data() / L"larp" / L"cache" / L"mod-copies"; }
    std::filesystem::path other_mods() const { return mods_folder() / L"zelk-mods"; }
    std::filesystem::path control_file() const { return root() / L"larp-control.txt"; }
    // The title runs its scripts only once this file exists.
    std::filesystem::path scripts_start_file() const { return root() / L"start-the-scripts"; }

    // A test mod (build/tests/test-mods/<name>.dll) copied into the mods
    // folders under the given path.
    void add_test_mod(const wchar_t* name, const std::filesystem::path& as) const;

    // What a runner would set, with the title loading the mods folder.
    std::map<std::wstring, std::optional<std::wstring>> runner_environment() const;

private:
    zelk::testing::TemporaryFolder temporary_;
};

struct TitleRun {
    std::filesystem::path program;
    std::vector<std::wstring> arguments;
    std::map<std::wstring, std::optional<std::wstring>> environment;
    // The title's current folder; its own folder when empty.
    std::filesystem::path working_folder;
    // The run ends once a host log line says start-up is over (or when the
    // title's own time limit passes).
    int time_limit_seconds = 90;
    // The log that says so; folders.host_log() when empty. A host told no
    // log writes one beside itself.
    std::filesystem::path watched_log;
    // A title record event that ends the run as well, for a host that logs
    // nowhere ("environment_changed": it set LARP_MODS).
    std::string ending_event;
};

struct TitleRunResult {
    zelk::testing::ProgramResult program;
    std::vector<HostLogLine> host_log;
    std::vector<nlohmann::json> record;
    // The title's record of one event, the first of that name.
    std::optional<nlohmann::json> event(const std::string& name) const;
    // LARP_MODS in the game process when the title ended.
    nlohmann::json larp_mods_at_exit() const;
    std::vector<std::string> messages() const;
    // The lines, and their messages, of the start-up and the mods: all but
    // the frame hooks' and the overlay's, which log as the title's swap
    // chains come, whenever that is.
    std::vector<HostLogLine> startup_lines() const;
    std::vector<std::string> startup_messages() const;
};

std::vector<HostLogLine> without_frame_hooks(std::vector<HostLogLine> lines);

// The first line of the host log that matches, waited for until the limit
// or until the program that writes it has ended (`running` says so).
std::optional<HostLogLine> wait_for_host_log_line(const std::filesystem::path& log,
                                                  const std::function<bool(const HostLogLine&)>& matches,
                                                  std::chrono::seconds limit, const std::function<bool()>& running);
// Appends one line (and its line feed) to a runner's control file, as the
// runner's console does.
void append_control_line(const std::filesystem::path& control_file, std::string_view line);

// Starts the title, waits for the host's last start-up line in the watched
// log, or for the ending event (or for the time limit), asks the title to
// stop and collects what it left.
TitleRunResult run_title(const GameFolders& folders, const TitleRun& run);

// Whether a host log line ends the start-up.
bool ends_startup(const std::string& message);

// A title left running while the test talks to it: starts the scripts,
// writes console lines into its control file, changes its mods, and waits
// for what the host logs.
class RunningTitle {
public:
    RunningTitle(const GameFolders& folders, const TitleRun& run);
    ~RunningTitle();
    RunningTitle(const RunningTitle&) = delete;
    RunningTitle& operator=(const RunningTitle&) = delete;

    // The first host log line of this run that matches, waited for up to
    // the limit (a failure of the test past it).
    std::optional<HostLogLine> wait_for(const std::function<bool(const HostLogLine&)>& matches,
                                        std::chrono::seconds limit = std::chrono::seconds(90));
    // The same for a message that begins with this text.
    std::optional<HostLogLine> wait_for_message(std::string_view begins_with,
                                                std::chrono::seconds limit = std::chrono::seconds(90));
    // The lines of the host log so far.
    std::vector<HostLogLine> log() const;
    // The whole log once it satisfies the condition, waited for up to the
    // limit (a failure of the test past it, with the log as it was).
    std::vector<HostLogLine> wait_for_log(const std::function<bool(const std::vector<HostLogLine>&)>& condition,
                                          std::chrono::seconds limit = std::chrono::seconds(120)) const;

    void start_scripts() const;
    // Appends one line (and its line feed) to the control file.
    void send(std::string_view line) const;
    // Sends "<id> mod <command>" and waits until the log holds `lines`
    // answer lines for the id; gives every answer line of the id so far.
    std::vector<std::string> ask(std::string_view id, std::string_view command, std::size_t lines = 1);

    // Asks the title to end, waits for it and reads the log and the record.
    TitleRunResult stop();
    // For a title that ends by itself (a crash): waits for its end and
    // reads the log and the record; its exit code is the test's to judge.
    TitleRunResult wait_for_end(std::chrono::seconds limit = std::chrono::seconds(240));

private:
    // Its end (or, past the limit, the failure and its forced end), the log
    // and the record.
    TitleRunResult ended_within(std::chrono::seconds limit, const char* failure);

    const GameFolders& folders_;
    std::unique_ptr<zelk::testing::StartedProgram> program_;
    std::optional<TitleRunResult> result_;
};

// The answer lines (target larp::control) of one control id, in order.
std::vector<std::string> answer_lines_of(const std::vector<HostLogLine>& log, std::string_view id);
// The stand-in title's build record, as the build wrote it.
nlohmann::json title_build_record();
// The stand-in title's name hash of one of its script and game-mode names
// (Jenkins one-at-a-time over the lower-cased name), as the title has them.
constexpr std::uint32_t script_name_hash(std::string_view name) {
    constexpr std::pair<std::string_view, std::uint32_t> hashes[] = {
        {"startup", 0x41d6f794}, {"main", 0x27eb33d7}, {"ambient_population", 0x64bed94a},
        {"story", 0xae6e9c22},   {"freemode", 0xc875557d}};
    for (const auto& [known, hash] : hashes)
        if (known == name) return hash;
    throw std::out_of_range("the stand-in title has no script or mode of that name");
}

// A file's BLAKE3 in lower-case hexadecimal, from Debian's b3sum: apart
// from the host's own digest.
std::string blake3_of_file(const std::filesystem::path& path);
// The names of the files in a folder (none when it cannot be read).
std::set<std::string> files_in(const std::filesystem::path& folder);
// The process id of the title's latest start in its record.
unsigned title_process_id(const GameFolders& folders);

// Started as a runner starts the game.
TitleRun started_as_runner(const GameFolders& folders);
// How many lines of the log have exactly this message.
std::size_t count_messages(const std::vector<HostLogLine>& log, std::string_view message);

}  // namespace zelk::host::testing
