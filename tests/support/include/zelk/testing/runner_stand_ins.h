// The stand-ins of the programs a game start meets: runners (copies of
// build/stand-ins/larp-runner.exe), Explorer, and what they record.
#pragma once

#include <nlohmann/json.hpp>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace zelk::testing {

// Copies the runner stand-in to `program` (making its folder), with each
// marker text appended after its image, so the copy is recognised as the
// kind those markers make and still runs.
std::filesystem::path runner_stand_in_at(const std::filesystem::path& program,
                                         const std::vector<std::string>& markers = {});

// Copies the stand-in title (build/stand-ins/game-title) into the folder as
// game_scarlett_master.exe.
std::filesystem::path title_stand_in_in(const std::filesystem::path& folder);
// The events the stand-in title recorded beside the host log under
// local_app_data (larp\logs\zelk-stand-in-title.jsonl), in order.
std::vector<nlohmann::json> title_events(const std::filesystem::path& local_app_data);
// Waits (up to `limit`) until the title recorded an event named `event`.
std::vector<nlohmann::json> wait_for_title_event(const std::filesystem::path& local_app_data, const std::string& event,
                                                 std::chrono::milliseconds limit = std::chrono::seconds(60));

// What each start of a runner stand-in recorded, in order, from
// local_app_data\larp\logs\runner-starts.jsonl.
std::vector<nlohmann::json> runner_starts(const std::filesystem::path& local_app_data);
// Waits (up to `limit`) until `count` starts are recorded; returns them.
std::vector<nlohmann::json> wait_for_runner_starts(const std::filesystem::path& local_app_data, std::size_t count,
                                                   std::chrono::milliseconds limit = std::chrono::seconds(30));

// A SystemRoot folder with the Explorer stand-in as its explorer.exe.
std::filesystem::path system_root_with_explorer(const std::filesystem::path& folder);
// What the Explorer stand-in recorded under that SystemRoot, in order.
std::vector<nlohmann::json> explorer_starts(const std::filesystem::path& system_root);
std::vector<nlohmann::json> wait_for_explorer_starts(const std::filesystem::path& system_root, std::size_t count,
                                                     std::chrono::milliseconds limit = std::chrono::seconds(30));

// Ends the process with this id when it still runs `program` (so that an id
// the system has given to another process since is left alone), and waits
// for its end.
void end_process(DWORD process_id, const std::filesystem::path& program);
// Waits (up to `limit`) for the process with this id to end; false if it
// still runs.
bool wait_for_process_end(DWORD process_id, std::chrono::milliseconds limit = std::chrono::seconds(30));
// Waits for each recorded runner to end on its own and ends the game it
// started.
void end_recorded_processes(const std::vector<nlohmann::json>& starts);

// A process in the system's process list.
struct ListedProcess {
    DWORD id = 0;
    std::filesystem::path image;  // its program file, as the system names it
    std::wstring command_line;    // as it was started; empty when it cannot be read
};
// The processes whose program file is named `file_name` (ASCII letter case
// ignored), from the tool-help snapshot.
std::vector<ListedProcess> processes_named(const std::wstring& file_name);

// A UTF-8 text as a path and a path as UTF-8, for comparing with records.
std::string utf8_of(const std::filesystem::path& path);

}  // namespace zelk::testing
