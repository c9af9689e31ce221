#include "main/launcher_program.h"

#include "gui/run_window.h"
#include "main/console/console_flow.h"
#include "main/entry/command_line.h"
#include "main/entry/end_run.h"
#include "main/entry/launcher_version.h"
#include "main/entry/report_status.h"
#include "zelk/platform/windows_text.h"

#include <windows.h>

#include <string>
#include <vector>

namespace zelk {
namespace {

// As Windows makes a relative path absolute: against the current folder,
// or, for D:larp.exe, against the current folder of drive D: (which a
// command prompt keeps for every drive it has visited), or its root.
std::expected<std::filesystem::path, std::string> absolute_path_of(const std::filesystem::path& relative) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetFullPathNameW(relative.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0) return std::unexpected(platform::last_error_text());
        if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
        buffer.resize(length);
    }
}

}  // namespace

int run_launcher(const InstallSetup& setup) {
    auto command_line = platform::process_arguments();
    if (!command_line) return end_run(std::unexpected(command_line.error()));
    if (command_line->size() <= 1) return run_window(setup);

    std::vector<std::u16string> arguments;
    for (auto argument = command_line->begin() + 1; argument != command_line->end(); ++argument)
        arguments.emplace_back(argument->begin(), argument->end());
    auto parsed = parse_command_line(arguments, absolute_path_of);
    if (!parsed) return end_run(std::unexpected(parsed.error()));
    if (std::holds_alternative<HelpRequested>(*parsed)) {
        report_status(usage_line);
        return end_run({});
    }
    if (std::holds_alternative<VersionRequested>(*parsed)) {
        report_status(launcher_version_line());
        return end_run({});
    }
    return end_run(run_console_flow(std::get<CommandLineOptions>(*parsed), setup));
}

}  // namespace zelk
