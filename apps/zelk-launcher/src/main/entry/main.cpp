// Program entry: no arguments opens the window, anything else is the console.
#include "gui/run_window.h"
#include "main/console/console_flow.h"
#include "main/entry/command_line.h"
#include "main/entry/end_run.h"
#include "main/entry/report_status.h"
#include "zelk/platform/windows_text.h"

#include <windows.h>

#include <vector>

namespace {

// As Windows makes a relative path absolute: against the current folder,
// or, for D:larp.exe, against the current folder of drive D: (which a
// command prompt keeps for every drive it has visited), or its root.
std::expected<std::filesystem::path, std::string> absolute_path_of(const std::filesystem::path& relative) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetFullPathNameW(relative.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0) return std::unexpected(zelk::platform::last_error_text());
        if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
        buffer.resize(length);
    }
}

}  // namespace

int main() {
    auto command_line = zelk::platform::process_arguments();
    if (!command_line) return zelk::end_run(std::unexpected(command_line.error()));
    if (command_line->size() <= 1) return zelk::run_window();

    const std::span<const std::wstring> arguments(command_line->begin() + 1, command_line->end());
    auto parsed = zelk::parse_command_line(arguments, absolute_path_of);
    if (!parsed) return zelk::end_run(std::unexpected(parsed.error()));
    if (std::holds_alternative<zelk::HelpRequested>(*parsed)) {
        zelk::report_status(zelk::usage_line);
        return zelk::end_run({});
    }
    return zelk::end_run(zelk::run_console_flow(std::get<zelk::CommandLineOptions>(*parsed)));
}
