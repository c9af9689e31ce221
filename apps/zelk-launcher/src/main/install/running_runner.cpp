/*
 * Takes a snapshot of the Windows process list and walks it until an entry's file name is a
 * runner's. The answer holds for the moment of the snapshot: a runner started later is not seen. A
 * list that cannot be taken or read is an error, never a "no".
 */
#include "main/install/running_runner.h"

#include "runners/classify_runner.h"
#include "runners/kind_rules.h"
#include "zelk/platform/unique_handle.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cwchar>

namespace zelk {
namespace {

// Only the file name counts: where the program lies does not matter.
bool is_runner_process(const PROCESSENTRY32W& entry) {
    // The name ends at its first null, or at the end of the array if there is none.
    const std::wstring_view file(entry.szExeFile, ::wcsnlen(entry.szExeFile, std::size(entry.szExeFile)));
    return is_runner_program_name(std::filesystem::path(file));
}

}  // namespace

std::expected<bool, std::string> is_runner_process_running() {
    const platform::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return std::unexpected("Could not check for a running runner.");
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    if (!::Process32FirstW(snapshot.get(), &entry)) return std::unexpected("Could not read the Windows process list.");
    do {
        if (is_runner_process(entry)) return true;
    } while (::Process32NextW(snapshot.get(), &entry));
    return false;
}

}  // namespace zelk
