#include "zelk/testing/runner_stand_ins.h"

#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/testing/build_layout.h"
#include "zelk/testing/temporary_folder.h"

#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <fstream>
#include <thread>

namespace zelk::testing {
namespace {

std::vector<nlohmann::json> json_lines(const std::filesystem::path& file) {
    std::vector<nlohmann::json> lines;
    // A file that does not exist yet gives no lines, so waiting can begin before the program has
    // created it. A complete line that is not valid JSON throws.
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        // A line still being written has no end yet: not read until it has.
        if (in.eof()) break;
        lines.push_back(nlohmann::json::parse(line));
    }
    return lines;
}

// The file's lines once `done` holds for them, or when the time is up.
template <typename Done>
std::vector<nlohmann::json> wait_for_lines(const std::filesystem::path& file, Done done,
                                           std::chrono::milliseconds limit) {
    // The whole file is read again on each round, and the condition is tested before the clock, so
    // a limit of zero still reads once. Running out of time is not an error here: the lines found
    // so far come back, and the caller has to check them.
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto lines = json_lines(file);
        if (done(lines) || std::chrono::steady_clock::now() > until) return lines;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::vector<nlohmann::json> wait_for_lines(const std::filesystem::path& file, std::size_t count,
                                           std::chrono::milliseconds limit) {
    return wait_for_lines(file, [count](const auto& lines) { return lines.size() >= count; }, limit);
}

std::filesystem::path title_events_file(const std::filesystem::path& local_app_data) {
    return local_app_data / L"larp" / L"logs" / L"zelk-stand-in-title.jsonl";
}

std::filesystem::path runner_starts_file(const std::filesystem::path& local_app_data) {
    return local_app_data / L"larp" / L"logs" / L"runner-starts.jsonl";
}

}  // namespace

// The markers are appended behind the executable's own bytes, where the Windows loader ignores
// them, so the copy still starts while a search of the file finds them. Markers "a" and "b" add
// "\na\n\nb\n", which puts each on a line of its own.
std::filesystem::path runner_stand_in_at(const std::filesystem::path& program, const std::vector<std::string>& markers) {
    std::string bytes = read_file(stand_ins_folder() / L"larp-runner.exe");
    for (const auto& marker : markers) bytes += "\n" + marker + "\n";
    write_file(program, bytes);
    return program;
}

std::filesystem::path title_stand_in_in(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const auto title = folder / L"game_scarlett_master.exe";
    // Overwriting lets a test call this again for the same folder; without the option an existing
    // copy would make copy_file throw.
    std::filesystem::copy_file(stand_ins_folder() / L"game-title" / L"game_scarlett_master.exe", title,
                               std::filesystem::copy_options::overwrite_existing);
    return title;
}

std::vector<nlohmann::json> title_events(const std::filesystem::path& local_app_data) {
    return json_lines(title_events_file(local_app_data));
}

std::vector<nlohmann::json> wait_for_title_event(const std::filesystem::path& local_app_data, const std::string& event,
                                                 std::chrono::milliseconds limit) {
    return wait_for_lines(
        title_events_file(local_app_data),
        [&event](const auto& events) {
            // An event without the "event" field counts as an empty name instead of throwing. The
            // condition only decides when to stop: the events returned are the full list, not just
            // the matching ones.
            return std::ranges::any_of(events, [&](const auto& recorded) { return recorded.value("event", "") == event; });
        },
        limit);
}

std::vector<nlohmann::json> runner_starts(const std::filesystem::path& local_app_data) {
    return json_lines(runner_starts_file(local_app_data));
}

std::vector<nlohmann::json> wait_for_runner_starts(const std::filesystem::path& local_app_data, std::size_t count,
                                                   std::chrono::milliseconds limit) {
    return wait_for_lines(runner_starts_file(local_app_data), count, limit);
}

// Returns the folder itself, which is also what explorer_starts and wait_for_explorer_starts take
// to find explorer-starts.jsonl.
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

// Windows reuses process ids, so a recorded id may by now belong to another program. The process
// is ended only if its image is the same file as program; if the comparison fails with an error,
// it is left alone. The open handle keeps the id from being reused between the check and the
// termination.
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
    // A process that cannot be opened counts as ended, which is the usual case for an id that is
    // already gone.
    if (!process) return true;
    return ::WaitForSingleObject(process.get(), static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
}

void end_recorded_processes(const std::vector<nlohmann::json>& starts) {
    for (const auto& start : starts) {
        const auto arguments = start.value("arguments", nlohmann::json::array());
        // The game's program path is taken from the second recorded argument, so a start with
        // fewer than two arguments has nothing to compare the id with and its game is skipped.
        if (start.contains("game_process_id") && arguments.size() >= 2)
            end_process(start["game_process_id"].get<DWORD>(),
                        platform::wide_from_utf8(arguments[1].get<std::string>()));
        // The process that recorded the start gets time to end by itself once its game is gone,
        // and is terminated only if it outlasts that wait.
        if (start.contains("process_id") && !wait_for_process_end(start["process_id"].get<DWORD>()))
            end_process(start["process_id"].get<DWORD>(), platform::wide_from_utf8(start["program"].get<std::string>()));
    }
}

namespace {

// Read from the process's own parameters block, as a debugger would.
std::wstring command_line_of(HANDLE process) {
    using Query = LONG(WINAPI*)(HANDLE, PROCESSINFOCLASS, void*, ULONG, ULONG*);
    const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic{};
    // A negative NTSTATUS means failure. An empty string stands for a command line that could not
    // be read.
    if (query == nullptr || query(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) < 0) return {};
    PEB peb{};
    RTL_USER_PROCESS_PARAMETERS parameters{};
    // The addresses found here are valid only inside the other process, so each step copies the
    // next structure over with ReadProcessMemory: first the PEB, then the parameters it points to,
    // then the text.
    if (!::ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, nullptr) ||
        !::ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof parameters, nullptr))
        return {};
    // Length counts bytes without a terminator: 20 bytes make a string of 10 characters.
    std::wstring text(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
    if (!::ReadProcessMemory(process, parameters.CommandLine.Buffer, text.data(), parameters.CommandLine.Length, nullptr))
        return {};
    return text;
}

bool same_ascii_name(std::wstring_view a, std::wstring_view b) {
    // The sizes are compared first because std::equal would otherwise read past the end of a
    // shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(x) == std::towlower(y);
           });
}

}  // namespace

std::vector<ListedProcess> processes_named(const std::wstring& file_name) {
    std::vector<ListedProcess> found;
    const platform::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return found;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless dwSize is set beforehand.
    entry.dwSize = sizeof entry;
    for (bool more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry))
        if (same_ascii_name(entry.szExeFile, file_name)) {
            ListedProcess listed{.id = entry.th32ProcessID};
            // Reading the command line needs PROCESS_VM_READ. A process that refuses this access
            // is still listed, with its id but no image or command line.
            const platform::UniqueHandle process(
                ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, entry.th32ProcessID));
            wchar_t image[4096];
            DWORD length = 4096;
            if (process && ::QueryFullProcessImageNameW(process.get(), 0, image, &length))
                listed.image = std::wstring(image, length);
            if (process) listed.command_line = command_line_of(process.get());
            found.push_back(std::move(listed));
        }
    return found;
}

std::string utf8_of(const std::filesystem::path& path) { return platform::utf8_from_wide(path.native()); }

}  // namespace zelk::testing
