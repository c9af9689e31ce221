// A LARP runner stand-in. Started the way the launcher starts a runner
// (verb, game executable, more arguments), it writes one JSON line into
// runner-starts.jsonl beside the game log (LOCALAPPDATA\larp\logs) telling
// what it was given: arguments, working folder, the whole environment, where
// its standard handles lead and who shares its console. Then it starts the
// game executable with the arguments after it, passing its own environment
// and standard handles on, and ends without waiting for the game.
//
// ZELK_STAND_IN_PROBE_HANDLE names a handle value the test made inheritable
// in the launcher's process; the record says what that value is in here, so
// a test sees whether the runner was given more than its standard handles.
//
// ZELK_STAND_IN_CONSOLE plays the runner's console: with LARP_CONTROL set,
// the runner waits (up to a minute) until the host log says the host is
// installed, then appends each of its commands (separated by "|") to the
// control file as "runner-<n> mod <command>", as a player typing them would.
#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/testing/program_run.h"

#include <nlohmann/json.hpp>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using zelk::platform::UniqueHandle;
using zelk::platform::utf8_from_wide;

nlohmann::json environment() {
    nlohmann::json variables = nlohmann::json::object();
    const zelk::platform::UniqueEnvironmentStrings block(::GetEnvironmentStringsW());
    if (!block) return variables;
    for (const wchar_t* entry = block.get(); *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring text(entry);
        const auto equals = text.find(L'=', 1);
        if (equals != std::wstring::npos) variables[utf8_from_wide(text.substr(0, equals))] = utf8_from_wide(text.substr(equals + 1));
    }
    return variables;
}

std::wstring final_path_of(HANDLE handle) {
    wchar_t path[4096];
    const DWORD length = ::GetFinalPathNameByHandleW(handle, path, 4096, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= 4096) return {};
    return {path, length};
}

bool same_file(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION first{}, second{};
    return ::GetFileInformationByHandle(a, &first) && ::GetFileInformationByHandle(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

std::string type_of(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return "none";
    switch (::GetFileType(handle)) {
        case FILE_TYPE_CHAR: return "character";
        case FILE_TYPE_DISK: return "disk";
        case FILE_TYPE_PIPE: return "pipe";
        default: return "unknown";
    }
}

nlohmann::json standard_handle(DWORD which, HANDLE game_log) {
    const HANDLE handle = ::GetStdHandle(which);
    nlohmann::json described = {{"type", type_of(handle)}, {"is_game_log", false}};
    if (type_of(handle) == "disk") {
        described["path"] = utf8_from_wide(final_path_of(handle));
        described["is_game_log"] = game_log != nullptr && same_file(handle, game_log);
    }
    return described;
}

// The processes on this process's console, taken before the game joins it:
// a runner started windowless has a console of its own, with itself alone.
nlohmann::json console_processes() {
    DWORD ids[16];
    const DWORD count = ::GetConsoleProcessList(ids, 16);
    nlohmann::json listed = nlohmann::json::array();
    for (DWORD i = 0; i < count && i < 16; ++i) listed.push_back(ids[i]);
    return listed;
}

nlohmann::json probe() {
    const auto value = zelk::platform::environment_variable(L"ZELK_STAND_IN_PROBE_HANDLE");
    if (!value || value->empty()) return nullptr;
    const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(value->c_str(), nullptr, 10)));
    DWORD flags = 0;
    if (!::GetHandleInformation(handle, &flags)) return {{"valid", false}};
    return {{"valid", true}, {"path", utf8_from_wide(final_path_of(handle))}};
}

bool host_installed(const std::filesystem::path& host_log) {
    // Shared reading: the host is writing it.
    const UniqueHandle file(::CreateFileW(host_log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    std::string text;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    return text.find(": host: installed") != std::string::npos;
}

void play_console() {
    using zelk::platform::environment_variable;
    const auto commands = environment_variable(L"ZELK_STAND_IN_CONSOLE");
    const auto control = environment_variable(L"LARP_CONTROL");
    const auto host_log = environment_variable(L"ZELK_HOST_LOG");
    if (!commands || commands->empty() || !control || control->empty() || !host_log) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!host_installed(*host_log)) {
        if (std::chrono::steady_clock::now() > until) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::string lines;
    std::wstringstream list(*commands);
    int number = 0;
    for (std::wstring command; std::getline(list, command, L'|');)
        lines += "runner-" + std::to_string(++number) + " mod " + utf8_from_wide(command) + "\n";
    const UniqueHandle file(::CreateFileW(control->c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (file) ::WriteFile(file.get(), lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
}

}  // namespace

int main() {
    const std::vector<std::wstring> given = zelk::platform::process_arguments().value_or(std::vector<std::wstring>());
    const auto local = zelk::platform::environment_variable(L"LOCALAPPDATA");
    if (!local || local->empty()) return 3;
    const std::filesystem::path logs = std::filesystem::path(*local) / L"larp" / L"logs";
    std::error_code error;
    std::filesystem::create_directories(logs, error);

    const UniqueHandle game_log(::CreateFileW((logs / L"zelk-launcher.log").c_str(), 0,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    wchar_t folder[MAX_PATH];
    const DWORD folder_length = ::GetCurrentDirectoryW(MAX_PATH, folder);

    nlohmann::json record = {
        {"process_id", ::GetCurrentProcessId()},
        {"console_processes", console_processes()},
        {"program", utf8_from_wide(given.empty() ? L"" : given[0])},
        {"command_line", utf8_from_wide(::GetCommandLineW())},
        {"arguments", nlohmann::json::array()},
        {"working_folder", utf8_from_wide(std::wstring(folder, folder_length))},
        {"environment", environment()},
        {"standard_input", standard_handle(STD_INPUT_HANDLE, nullptr)},
        {"standard_output", standard_handle(STD_OUTPUT_HANDLE, game_log.get())},
        {"standard_error", standard_handle(STD_ERROR_HANDLE, game_log.get())},
        {"probe", probe()},
    };
    for (std::size_t i = 1; i < given.size(); ++i) record["arguments"].push_back(utf8_from_wide(given[i]));

    // The game: the argument after the verb, given the arguments after it.
    if (given.size() >= 3) {
        // Quoted by the Windows rules, so the game reads back exactly what
        // the runner was given (a trailing backslash, an inner quote).
        std::wstring command_line = zelk::testing::quote_argument(given[2]);
        for (std::size_t i = 3; i < given.size(); ++i) command_line += L" " + zelk::testing::quote_argument(given[i]);
        const std::filesystem::path game(given[2]);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        zelk::platform::UniqueProcessInformation process;
        // The game shares the runner's own (hidden) console. A console of its
        // own per game (CREATE_NO_WINDOW once more) stalls Wine 8's server
        // now and then once the runner has ended.
        if (::CreateProcessW(game.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             game.parent_path().c_str(), &startup, zelk::platform::out_param(process))) {
            record["game_process_id"] = process.process_id;
        } else {
            record["game_start_error"] = zelk::platform::last_error_text();
        }
    }

    const std::string line = record.dump() + "\n";
    const UniqueHandle starts(::CreateFileW((logs / L"runner-starts.jsonl").c_str(), FILE_APPEND_DATA,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!starts || !::WriteFile(starts.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) return 4;

    // The runner's own output goes where its standard output leads.
    const std::string said = "[runner stand-in] started " + utf8_from_wide(given.size() >= 3 ? given[2] : L"no game") + "\n";
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), said.data(), static_cast<DWORD>(said.size()), &written, nullptr);
    if (given.size() >= 3) play_console();
    return given.size() >= 3 ? 0 : 2;
}
