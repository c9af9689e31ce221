/*
 * Makes the command line a runner is started with. runner_start_arguments chooses the plain
 * arguments by the runner's kind, and windows_command_line joins them behind the program, quoting
 * as it goes.
 */
#include "main/install/windows_command_line.h"

#include "runners/runner_contract.h"
#include "zelk/text/utf.h"
#include "zelk/text/windows_argument.h"

namespace zelk {

// No arguments give the quoted program alone, with no space after it.
std::u16string windows_command_line(const std::filesystem::path& program, const std::vector<std::u16string>& arguments) {
    std::u16string line(1, u'"');
    line.append(program.u16string());
    line.push_back(u'"');
    for (const auto& argument : arguments) {
        line.push_back(u' ');
        line.append(text::quote_windows_argument(argument));
    }
    return line;
}

// The game's path is left unquoted here, since windows_command_line would otherwise quote it a
// second time.
std::vector<std::u16string> runner_start_arguments(const ResolvedRunner& runner) {
    const StartArguments start = start_arguments_of(runner.kind);
    std::vector<std::u16string> arguments = {text::wide_from_utf8(start.verb), runner.game_exe.u16string()};
    if (start.execute_argument) arguments.push_back(text::wide_from_utf8(runner_contract::execute_argument.text()));
    return arguments;
}

}  // namespace zelk
