// Running the stand-in title as a runner would start the game, with the
// host in its mods folder, and reading what the host logged and what the
// title recorded.
#pragma once

#include "zelk/testing/program_run.h"
#include "zelk/testing/temporary_folder.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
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

    // What a runner would set, with the title loading the mods folder.
    std::map<std::wstring, std::optional<std::wstring>> runner_environment() const;

private:
    zelk::testing::TemporaryFolder temporary_;
};

struct TitleRun {
    std::filesystem::path program;
    std::vector<std::wstring> arguments;
    std::map<std::wstring, std::optional<std::wstring>> environment;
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
};

// Starts the title, waits for the host's last start-up line in the watched
// log, or for the ending event (or for the time limit), asks the title to
// stop and collects what it left.
TitleRunResult run_title(const GameFolders& folders, const TitleRun& run);

// Whether a host log line ends the start-up.
bool ends_startup(const std::string& message);

}  // namespace zelk::host::testing
