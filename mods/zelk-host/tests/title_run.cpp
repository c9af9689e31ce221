#include "title_run.h"

#include "zelk/host_log/log_line.h"
#include "zelk/testing/build_layout.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace zelk::host::testing {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> lines_of(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    // Shared reading: the title may still be writing.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lines;
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    ::CloseHandle(file);
    std::istringstream stream(bytes);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

}  // namespace

std::vector<HostLogLine> read_host_log(const std::filesystem::path& path) {
    static const std::regex form(R"(^(\S{27}) (ERROR| WARN| INFO) (\S+): (.*)$)");
    std::vector<HostLogLine> lines;
    for (const auto& text : lines_of(path)) {
        std::smatch match;
        if (!std::regex_match(text, match, form)) {
            ADD_FAILURE() << "not a host log line: " << text;
            continue;
        }
        const auto time = host_log::parse_rfc3339_utc(match[1].str());
        if (!time) ADD_FAILURE() << "not the log's time form: " << text;
        lines.push_back({text, time.value_or(0), match[2].str(), match[3].str(), match[4].str()});
    }
    return lines;
}

std::vector<nlohmann::json> read_title_record(const std::filesystem::path& path) {
    std::vector<nlohmann::json> events;
    for (const auto& line : lines_of(path)) events.push_back(nlohmann::json::parse(line, nullptr, false));
    return events;
}

GameFolders::GameFolders() {
    std::filesystem::create_directories(game_folder());
    std::filesystem::create_directories(mods_folder());
    std::filesystem::copy_file(zelk::testing::stand_ins_folder() / L"game-title" / L"game_scarlett_master.exe", title());
    std::filesystem::copy_file(zelk::testing::products_folder() / L"zelk_host.dll", mods_folder() / L"zelk_host.dll");
    std::filesystem::copy_file(zelk::testing::stand_ins_folder() / L"sample-mod" / L"zelk.dll",
                               mods_folder() / L"zelk.dll");
}

std::map<std::wstring, std::optional<std::wstring>> GameFolders::runner_environment() const {
    return {
        {L"ZELK_HOST_LOG", host_log().native()},
        {L"ZELK_CLIENT_DLL", (mods_folder() / L"zelk.dll").native()},
        {L"LARP_GAME_EXE", title().native()},
        {L"ZELK_RUNNER", L"larp"},
        // Left unset, so that the host's own LARP_MODS shows in the record.
        {L"LARP_MODS", std::nullopt},
        {L"LARP_MODS_DIR", std::nullopt},
        {L"ZELK_STAND_IN_MODS_FOLDERS", mods_folder().native()},
        {L"ZELK_STAND_IN_RECORD", record().native()},
        {L"ZELK_STAND_IN_OFFER_API", std::nullopt},
        {L"ZELK_STAND_IN_API_SIZE", std::nullopt},
        {L"ZELK_STAND_IN_API_VERSION", std::nullopt},
        {L"ZELK_STAND_IN_TLS_PATCH_DELAY_MS", std::nullopt},
        {L"ZELK_STAND_IN_FRAMES", std::nullopt},
    };
}

bool ends_startup(const std::string& message) {
    return message.starts_with("host: installed") || message.starts_with("host: not installed") ||
           message.starts_with("host: existing mod API v4 runner owns Zelk initialization");
}

TitleRunResult run_title(const GameFolders& folders, const TitleRun& run) {
    const auto stop_file = folders.root() / L"stop-the-title";
    std::filesystem::remove(stop_file);
    auto environment = run.environment;
    environment[L"ZELK_STAND_IN_STOP_FILE"] = stop_file.native();
    environment[L"ZELK_STAND_IN_SECONDS"] = std::to_wstring(run.time_limit_seconds);

    // Lines left by an earlier run in the same log do not count.
    const auto started_us = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::system_clock::now().time_since_epoch()).count();
    const std::filesystem::path watched_log = run.watched_log.empty() ? folders.host_log() : run.watched_log;
    const auto start_up_ended = [&] {
        for (const auto& line : lines_of(watched_log)) {
            const auto time = host_log::parse_rfc3339_utc(std::string_view(line).substr(0, 27));
            const auto colon = line.find(": ");
            if (time && *time >= started_us && colon != std::string::npos && ends_startup(line.substr(colon + 2)))
                return true;
        }
        if (run.ending_event.empty()) return false;
        for (const auto& event : read_title_record(folders.record()))
            if (event.is_object() && event.value("event", "") == run.ending_event &&
                event.value("time_us", std::int64_t{0}) >= started_us)
                return true;
        return false;
    };
    std::atomic<bool> finished{false};
    std::thread watcher([&] {
        while (!finished) {
            if (start_up_ended()) {
                std::ofstream(stop_file) << "stop\n";
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
    });
    TitleRunResult result;
    result.program = zelk::testing::run_program({.program = run.program,
                                                 .arguments = run.arguments,
                                                 .working_folder = run.program.parent_path(),
                                                 .environment_changes = environment,
                                                 .time_limit = std::chrono::seconds(run.time_limit_seconds + 60)});
    finished = true;
    watcher.join();
    result.host_log = read_host_log(folders.host_log());
    result.record = read_title_record(folders.record());
    return result;
}

std::optional<nlohmann::json> TitleRunResult::event(const std::string& name) const {
    for (const auto& event : record)
        if (event.is_object() && event.value("event", "") == name) return event;
    return std::nullopt;
}

nlohmann::json TitleRunResult::larp_mods_at_exit() const {
    const auto exit = event("exit");
    if (!exit) return "(the title recorded no exit)";
    return (*exit)["environment"]["LARP_MODS"];
}

std::vector<std::string> TitleRunResult::messages() const {
    std::vector<std::string> texts;
    for (const auto& line : host_log) texts.push_back(line.level + " " + line.target + ": " + line.message);
    return texts;
}

}  // namespace zelk::host::testing
