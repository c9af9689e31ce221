// Program entry: no arguments opens the window, anything else is the console.
#include "gui/run_window.h"
#include "main/console/console_flow.h"
#include "main/entry/command_line.h"
#include "main/entry/end_run.h"
#include "main/entry/report_status.h"
#include "zelk/platform/windows_text.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

std::expected<std::filesystem::path, std::string> current_directory() {
    std::error_code error;
    auto directory = std::filesystem::current_path(error);
    if (error) return std::unexpected(zelk::platform::error_code_text(error));
    return directory;
}

}  // namespace

int main() {
    auto command_line = zelk::platform::process_arguments();
    if (!command_line) return zelk::end_run(std::unexpected(command_line.error()));
    if (command_line->size() <= 1) return zelk::run_window();

    std::vector<std::u16string> arguments;
    for (auto argument = command_line->begin() + 1; argument != command_line->end(); ++argument)
        arguments.emplace_back(argument->begin(), argument->end());
    auto parsed = zelk::parse_command_line(arguments, current_directory);
    if (!parsed) return zelk::end_run(std::unexpected(parsed.error()));
    if (std::holds_alternative<zelk::HelpRequested>(*parsed)) {
        zelk::report_status(zelk::usage_line);
        return zelk::end_run({});
    }
    return zelk::end_run(zelk::run_console_flow(std::get<zelk::CommandLineOptions>(*parsed)));
}
