#include "title_run.h"

#include "zelk/host_log/log_line.h"
#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/testing/build_layout.h"
#include "zelk/testing/linux_side.h"
#include "zelk/text/utf.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace zelk::host::testing {
namespace {

using namespace std::chrono_literals;

std::string bytes_of(const std::filesystem::path& path) {
    // Shared reading: the title may still be writing.
    const platform::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                    OPEN_EXISTING, 0, nullptr));
    if (!file) return {};
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

std::vector<std::string> lines_of(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::istringstream stream(bytes_of(path));
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

const std::regex& log_line_form() {
    static const std::regex form(R"(^(\S{27}) (ERROR| WARN| INFO) (\S+): (.*)$)");
    return form;
}

std::optional<HostLogLine> parsed_line(const std::string& text) {
    std::smatch match;
    if (!std::regex_match(text, match, log_line_form())) return std::nullopt;
    const auto time = host_log::parse_rfc3339_utc(match[1].str());
    if (!time) return std::nullopt;
    return HostLogLine{text, *time, match[2].str(), match[3].str(), match[4].str()};
}

std::filesystem::path working_folder_of(const TitleRun& run) {
    return run.working_folder.empty() ? run.program.parent_path() : run.working_folder;
}

}  // namespace

std::vector<HostLogLine> read_host_log(const std::filesystem::path& path) {
    std::vector<HostLogLine> lines;
    for (const auto& text : lines_of(path)) {
        auto line = parsed_line(text);
        if (!line) {
            ADD_FAILURE() << "not a host log line: " << text;
            continue;
        }
        lines.push_back(std::move(*line));
    }
    return lines;
}

std::vector<HostLogLine> read_host_log_so_far(const std::filesystem::path& path) {
    std::string bytes = bytes_of(path);
    bytes.erase(bytes.find_last_of('\n') == std::string::npos ? 0 : bytes.find_last_of('\n') + 1);
    std::vector<HostLogLine> lines;
    std::istringstream stream(bytes);
    for (std::string text; std::getline(stream, text);)
        if (auto line = parsed_line(text)) lines.push_back(std::move(*line));
    return lines;
}

std::vector<nlohmann::json> read_title_record(const std::filesystem::path& path) {
    std::vector<nlohmann::json> events;
    for (const auto& line : lines_of(path)) events.push_back(nlohmann::json::parse(line, nullptr, false));
    return events;
}

void GameFolders::add_test_mod(const wchar_t* name, const std::filesystem::path& as) const {
    std::filesystem::create_directories(as.parent_path());
    std::filesystem::copy_file(zelk::testing::tests_folder() / L"test-mods" / (std::wstring(name) + L".dll"), as,
                               std::filesystem::copy_options::overwrite_existing);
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
        {L"LOCALAPPDATA", local_app_data().native()},
        {L"LARP_CONTROL", control_file().native()},
        {L"LARP_MODS_WATCH", std::nullopt},
        // Held until a test starts them: the start-up's lines come alone.
        {L"ZELK_STAND_IN_SCRIPTS_AFTER_FILE", scripts_start_file().native()},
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
                                                 .working_folder = working_folder_of(run),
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

std::vector<HostLogLine> without_frame_hooks(std::vector<HostLogLine> lines) {
    std::erase_if(lines, [](const HostLogLine& line) {
        return line.target == "vesk_gpu::frame" || line.target == "vesk_gpu::overlay";
    });
    return lines;
}

std::vector<HostLogLine> TitleRunResult::startup_lines() const { return without_frame_hooks(host_log); }

std::vector<std::string> TitleRunResult::startup_messages() const {
    std::vector<std::string> texts;
    for (const auto& line : startup_lines()) texts.push_back(line.level + " " + line.target + ": " + line.message);
    return texts;
}

}  // namespace zelk::host::testing

namespace zelk::host::testing {

using namespace std::chrono_literals;

RunningTitle::RunningTitle(const GameFolders& folders, const TitleRun& run) : folders_(folders) {
    std::filesystem::remove(folders.root() / L"stop-the-title");
    auto environment = run.environment;
    environment[L"ZELK_STAND_IN_STOP_FILE"] = (folders.root() / L"stop-the-title").native();
    environment[L"ZELK_STAND_IN_SECONDS"] = std::to_wstring(run.time_limit_seconds);
    // The log of an earlier run in the same folders does not count.
    std::filesystem::remove(folders.host_log());
    program_ = std::make_unique<zelk::testing::StartedProgram>(zelk::testing::ProgramRun{
        .program = run.program, .arguments = run.arguments, .working_folder = working_folder_of(run),
        .environment_changes = environment});
}

RunningTitle::~RunningTitle() {
    if (!result_) stop();
}

std::vector<HostLogLine> RunningTitle::log() const { return read_host_log(folders_.host_log()); }

std::vector<HostLogLine> RunningTitle::wait_for_log(const std::function<bool(const std::vector<HostLogLine>&)>& condition,
                                                    std::chrono::seconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto lines = log();
        if (condition(lines)) return lines;
        if (std::chrono::steady_clock::now() > until) {
            ADD_FAILURE() << "the host log never came to what the test waits for";
            return lines;
        }
        std::this_thread::sleep_for(50ms);
    }
}

std::optional<HostLogLine> wait_for_host_log_line(const std::filesystem::path& log,
                                                  const std::function<bool(const HostLogLine&)>& matches,
                                                  std::chrono::seconds limit, const std::function<bool()>& running) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        for (const auto& line : read_host_log_so_far(log))
            if (matches(line)) return line;
        if (!running()) break;
        std::this_thread::sleep_for(50ms);
    }
    for (const auto& line : read_host_log_so_far(log))
        if (matches(line)) return line;
    return std::nullopt;
}

void append_control_line(const std::filesystem::path& control_file, std::string_view line) {
    const platform::UniqueHandle file(::CreateFileW(control_file.c_str(), FILE_APPEND_DATA,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    const std::string text = std::string(line) + "\n";
    DWORD written = 0;
    EXPECT_TRUE(::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
}

std::optional<HostLogLine> RunningTitle::wait_for(const std::function<bool(const HostLogLine&)>& matches,
                                                  std::chrono::seconds limit) {
    if (auto line = wait_for_host_log_line(folders_.host_log(), matches, limit, [&] { return program_->running(); }))
        return line;
    ADD_FAILURE() << "no such host log line came; the log has:\n" << [&] {
        std::string text;
        for (const auto& line : log()) text += line.text + "\n";
        return text;
    }();
    return std::nullopt;
}

std::optional<HostLogLine> RunningTitle::wait_for_message(std::string_view begins_with, std::chrono::seconds limit) {
    return wait_for([&](const HostLogLine& line) { return line.message.starts_with(begins_with); }, limit);
}

void RunningTitle::start_scripts() const { std::ofstream(folders_.scripts_start_file()) << "go\n"; }

void RunningTitle::send(std::string_view line) const { append_control_line(folders_.control_file(), line); }

std::vector<std::string> RunningTitle::ask(std::string_view id, std::string_view command, std::size_t lines) {
    send(fmt::format("{} mod {}", id, command));
    const auto until = std::chrono::steady_clock::now() + 90s;
    for (;;) {
        auto answer = answer_lines_of(log(), id);
        if (answer.size() >= lines || !program_->running() || std::chrono::steady_clock::now() > until) {
            EXPECT_GE(answer.size(), lines) << "the answer to `" << command << "` did not come whole";
            return answer;
        }
        std::this_thread::sleep_for(50ms);
    }
}

TitleRunResult RunningTitle::stop() {
    if (result_) return *result_;
    std::ofstream(folders_.root() / L"stop-the-title") << "stop\n";
    // The title's own end: its frame loop stops and it records its exit.
    const auto exit_recorded = [&] {
        for (const auto& event : read_title_record(folders_.record()))
            if (event.is_object() && event.value("event", "") == "exit") return true;
        return false;
    };
    const auto until = std::chrono::steady_clock::now() + 120s;
    while (!exit_recorded() && program_->running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(exit_recorded()) << "the title did not stop when asked to";
    // Its end is the host's too: a crash while the process tears down (the
    // host's threads, its hooks, a mod's copy) is a crash of the player's game.
    const auto result = ended_within(120s, "the title did not end after recording its exit");
    EXPECT_EQ(result.program.exit_code, 0u) << fmt::format("the title ended with {:#x} after its exit",
                                                           result.program.exit_code);
    return result;
}

TitleRunResult RunningTitle::wait_for_end(std::chrono::seconds limit) {
    if (result_) return *result_;
    return ended_within(limit, "the title did not end by itself");
}

TitleRunResult RunningTitle::ended_within(std::chrono::seconds limit, const char* failure) {
    TitleRunResult result;
    if (auto ended = program_->wait(limit)) {
        result.program = *ended;
    } else {
        result.program = program_->end();
        ADD_FAILURE() << failure;
    }
    result.host_log = read_host_log(folders_.host_log());
    result.record = read_title_record(folders_.record());
    result_ = result;
    return result;
}

std::vector<std::string> answer_lines_of(const std::vector<HostLogLine>& log, std::string_view id) {
    std::vector<std::string> lines;
    const std::string prefix = fmt::format("control {} ", id);
    for (const auto& line : log)
        if (line.target == "larp::control" && line.message.starts_with(prefix)) lines.push_back(line.message);
    return lines;
}

nlohmann::json title_build_record() {
    return nlohmann::json::parse(
        zelk::testing::read_file(zelk::testing::stand_ins_folder() / L"game-title" / L"title-build-record.json"));
}

TitleRun started_as_runner(const GameFolders& folders) {
    return {.program = folders.title(), .environment = folders.runner_environment()};
}

std::string blake3_of_file(const std::filesystem::path& path) {
    const auto digest = zelk::testing::run_linux_program("/usr/bin/b3sum", {"--no-names", zelk::testing::linux_path(path)});
    EXPECT_EQ(digest.exit_code, 0u) << digest.standard_error;
    return text::trim_unicode_white_space(digest.standard_output);
}

std::set<std::string> files_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.insert(platform::utf8_from_wide(entry.path().filename().native()));
    return names;
}

unsigned title_process_id(const GameFolders& folders) {
    unsigned pid = 0;
    for (const auto& event : read_title_record(folders.record()))
        if (event.is_object() && event.value("event", "") == "started") pid = event["pid"].get<unsigned>();
    EXPECT_NE(pid, 0u) << "the title recorded no start";
    return pid;
}

std::size_t count_messages(const std::vector<HostLogLine>& log, std::string_view message) {
    return static_cast<std::size_t>(
        std::count_if(log.begin(), log.end(), [&](const HostLogLine& line) { return line.message == message; }));
}

}  // namespace zelk::host::testing
