// An Explorer stand-in: appends one JSON line to explorer-starts.jsonl
// beside itself with its arguments and command line, and ends.
#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"

#include <nlohmann/json.hpp>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

int main() {
    using zelk::platform::utf8_from_wide;
    // If the arguments can't be obtained, the list is empty: the record then still carries the raw
    // command line beside an empty array.
    const std::vector<std::wstring> words = zelk::platform::process_arguments().value_or(std::vector<std::wstring>());
    nlohmann::json record = {{"command_line", utf8_from_wide(::GetCommandLineW())},
                             {"arguments", nlohmann::json::array()}};
    // Starts at 1 because the first word is the program itself.
    for (std::size_t i = 1; i < words.size(); ++i) record["arguments"].push_back(utf8_from_wide(words[i]));

    wchar_t own[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, own, MAX_PATH);
    // GetModuleFileNameW returns the buffer size when the path was cut short, so a full buffer
    // counts as failure too.
    if (length == 0 || length >= MAX_PATH) return 3;
    const auto log = std::filesystem::path(std::wstring(own, length)).parent_path() / L"explorer-starts.jsonl";
    // With append access alone, each write lands at the file's current end, and the sharing flags
    // let other instances write and a reader look on meanwhile.
    const zelk::platform::UniqueHandle file(::CreateFileW(log.c_str(), FILE_APPEND_DATA,
                                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    const std::string line = record.dump() + "\n";
    DWORD written = 0;
    if (!file || !::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) return 4;
    return 0;
}
