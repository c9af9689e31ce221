#include "zelk/testing/runner_stand_ins.h"

#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/testing/build_layout.h"
#include "zelk/testing/temporary_folder.h"

#include <fstream>
#include <thread>

namespace zelk::testing {
namespace {

std::vector<nlohmann::json> json_lines(const std::filesystem::path& file) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        // A line still being written has no end yet: not read until it has.
        if (in.eof()) break;
        lines.push_back(nlohmann::json::parse(line));
    }
    return lines;
}

std::vector<nlohmann::json> wait_for_lines(const std::filesystem::path& file, std::size_t count,
                                           std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto lines = json_lines(file);
        if (lines.size() >= count || std::chrono::steady_clock::now() > until) return lines;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::filesystem::path runner_starts_file(const std::filesystem::path& local_app_data) {
    return local_app_data / L"larp" / L"logs" / L"runner-starts.jsonl";
}

}  // namespace

std::filesystem::path runner_stand_in_at(const std::filesystem::path& program, const std::vector<std::string>& markers) {
    std::string bytes = read_file(stand_ins_folder() / L"larp-runner.exe");
    for (const auto& marker : markers) bytes += "\n" + marker + "\n";
    write_file(program, bytes);
    return program;
}

std::vector<nlohmann::json> runner_starts(const std::filesystem::path& local_app_data) {
    return json_lines(runner_starts_file(local_app_data));
}

std::vector<nlohmann::json> wait_for_runner_starts(const std::filesystem::path& local_app_data, std::size_t count,
                                                   std::chrono::milliseconds limit) {
    return wait_for_lines(runner_starts_file(local_app_data), count, limit);
}

std::filesystem::path system_root_with_explorer(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(stand_ins_folder() / L"explorer.exe", folder / L"explorer.exe",
                               std::filesystem::copy_options::overwrite_existing);
    return folder;
}

std::vector<nlohmann::json> explorer_starts(const std::filesystem::path& system_root) {
    return json_lines(system_root / L"explorer-starts.jsonl");
}

std::vector<nlohmann::json> wait_for_explorer_starts(const std::filesystem::path& system_root, std::size_t count,
                                                     std::chrono::milliseconds limit) {
    return wait_for_lines(system_root / L"explorer-starts.jsonl", count, limit);
}

void end_process(DWORD process_id, const std::filesystem::path& program) {
    const platform::UniqueHandle process(
        ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
    if (!process) return;
    wchar_t image[4096];
    DWORD length = 4096;
    if (!::QueryFullProcessImageNameW(process.get(), 0, image, &length)) return;
    std::error_code error;
    if (!std::filesystem::equivalent(std::filesystem::path(std::wstring(image, length)), program, error)) return;
    ::TerminateProcess(process.get(), 1);
    ::WaitForSingleObject(process.get(), 10000);
}

bool wait_for_process_end(DWORD process_id, std::chrono::milliseconds limit) {
    const platform::UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, process_id));
    if (!process) return true;
    return ::WaitForSingleObject(process.get(), static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
}

void end_recorded_processes(const std::vector<nlohmann::json>& starts) {
    for (const auto& start : starts) {
        const auto arguments = start.value("arguments", nlohmann::json::array());
        if (start.contains("game_process_id") && arguments.size() >= 2)
            end_process(start["game_process_id"].get<DWORD>(),
                        platform::wide_from_utf8(arguments[1].get<std::string>()));
        if (start.contains("process_id") && !wait_for_process_end(start["process_id"].get<DWORD>()))
            end_process(start["process_id"].get<DWORD>(), platform::wide_from_utf8(start["program"].get<std::string>()));
    }
}

std::string utf8_of(const std::filesystem::path& path) { return platform::utf8_from_wide(path.native()); }

}  // namespace zelk::testing
