// One argument of a Windows command line, quoted: the launcher passes
// paths that come from settings, JSON files and the user this way to the
// runner it starts.
//
// Properties: the quoted argument reads back, by the rules Windows
// programs split their command line by (CommandLineToArgvW), as that one
// argument and nothing else, and stays as it is when it needs no quotes.
#include "zelk/fuzz/fuzz_input.h"
#include "zelk/text/windows_argument.h"

#include <vector>

namespace {

// The arguments of a command line after the program's name, by
// CommandLineToArgvW's rules: white space outside quotes ends an argument;
// 2n backslashes before a quote are n backslashes and the quote opens or
// closes; 2n+1 are n and a literal quote; other backslashes are literal.
std::vector<std::u16string> split_arguments(std::u16string_view line) {
    std::vector<std::u16string> arguments;
    std::size_t at = 0;
    for (;;) {
        while (at < line.size() && (line[at] == u' ' || line[at] == u'\t')) ++at;
        if (at == line.size()) return arguments;
        std::u16string argument;
        bool quoted = false;
        while (at < line.size() && (quoted || (line[at] != u' ' && line[at] != u'\t'))) {
            std::size_t backslashes = 0;
            while (at < line.size() && line[at] == u'\\') ++backslashes, ++at;
            if (at < line.size() && line[at] == u'"') {
                argument.append(backslashes / 2, u'\\');
                if (backslashes % 2 == 1) {
                    argument.push_back(u'"');
                } else if (quoted && at + 1 < line.size() && line[at + 1] == u'"') {
                    argument.push_back(u'"');  // "" inside quotes: one quote, still quoted
                    ++at;
                } else {
                    quoted = !quoted;
                }
                ++at;
            } else {
                argument.append(backslashes, u'\\');
                if (backslashes == 0 && at < line.size()) argument.push_back(line[at++]);
            }
        }
        arguments.push_back(std::move(argument));
    }
}

}  // namespace

ZELK_FUZZ_TARGET(input) {
    std::u16string argument;
    for (std::uint8_t byte : input.bytes) argument.push_back(static_cast<char16_t>(byte == 0 ? u'\\' : byte));
    const std::u16string quoted = zelk::text::quote_windows_argument(argument);
    const std::vector<std::u16string> read_back = split_arguments(u"program.exe " + quoted);
    ZELK_FUZZ_EXPECT(read_back.size() == 2 && read_back[1] == argument);
    if (!argument.empty() && argument.find_first_of(u" \t\n\v\"") == std::u16string::npos)
        ZELK_FUZZ_EXPECT(quoted == argument);
}
