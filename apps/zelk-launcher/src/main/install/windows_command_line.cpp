#include "main/install/windows_command_line.h"

#include "runners/runner_contract.h"
#include "zelk/text/utf.h"

namespace zelk {

std::u16string quote_windows_argument(std::u16string_view argument) {
    if (!argument.empty() && argument.find_first_of(u" \t\n\v\"") == std::u16string_view::npos)
        return std::u16string(argument);
    std::u16string quoted = u"\"";
    std::size_t backslashes = 0;
    for (const char16_t c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a quote.
        quoted.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    // Before the closing quote they would escape it.
    quoted.append(backslashes * 2, u'\\');
    quoted.push_back(u'"');
    return quoted;
}

std::u16string windows_command_line(const std::filesystem::path& program, const std::vector<std::u16string>& arguments) {
    std::u16string line(1, u'"');
    line.append(program.u16string());
    line.push_back(u'"');
    for (const auto& argument : arguments) {
        line.push_back(u' ');
        line.append(quote_windows_argument(argument));
    }
    return line;
}

std::vector<std::u16string> runner_start_arguments(const ResolvedRunner& runner) {
    const StartArguments start = start_arguments_of(runner.kind);
    std::vector<std::u16string> arguments = {text::wide_from_utf8(start.verb), runner.game_exe.u16string()};
    if (start.execute_argument) arguments.push_back(text::wide_from_utf8(runner_contract::execute_argument.text()));
    return arguments;
}

}  // namespace zelk
