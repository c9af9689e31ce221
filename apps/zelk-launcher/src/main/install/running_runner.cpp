#include "main/install/running_runner.h"

#include "runners/kind_rules.h"
#include "zelk/platform/unique_handle.h"
#include "zelk/text/path_text.h"

#include <fmt/format.h>

#include <windows.h>
#include <tlhelp32.h>

#include <cwchar>

namespace zelk {
namespace {

std::filesystem::path file_name_of(const PROCESSENTRY32W& entry) {
    return std::wstring(entry.szExeFile, ::wcsnlen(entry.szExeFile, std::size(entry.szExeFile)));
}

// Where the process's program lies, as Windows says; nothing when it may
// not be asked.
std::optional<std::filesystem::path> program_of(DWORD process_id) {
    const platform::UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
    if (!process) return std::nullopt;
    std::wstring path(32768, L'\0');
    DWORD length = static_cast<DWORD>(path.size());
    if (!::QueryFullProcessImageNameW(process.get(), 0, path.data(), &length)) return std::nullopt;
    path.resize(length);
    return std::filesystem::path(std::move(path));
}

}  // namespace

std::expected<std::optional<RunningRunner>, std::string> find_running_runner() {
    const platform::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return std::unexpected("Could not check for a running runner.");
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    if (!::Process32FirstW(snapshot.get(), &entry)) return std::unexpected("Could not read the Windows process list.");
    do {
        // Only the file name counts: where the program lies does not matter.
        const std::filesystem::path file_name = file_name_of(entry);
        if (is_runner_program_name(file_name))
            return RunningRunner{program_of(entry.th32ProcessID).value_or(file_name), entry.th32ProcessID};
    } while (::Process32NextW(snapshot.get(), &entry));
    return std::nullopt;
}

std::string refusal_naming(std::string_view refusal, const RunningRunner& runner) {
    return fmt::format("{}\nRunning now: {} (process id {}).", refusal, text::utf8_of_path(runner.program),
                       runner.process_id);
}

std::expected<void, std::string> refuse_while_a_runner_runs(std::string_view refusal) {
    const auto running = find_running_runner();
    if (!running) return std::unexpected(running.error());
    if (*running) return std::unexpected(refusal_naming(refusal, **running));
    return {};
}

}  // namespace zelk
