// Command lines as Windows programs read them back (CommandLineToArgvW and
// the C runtime): the line a runner is started with. No OS needed.
#pragma once

#include "runners/runner_records.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

// The program in quotes, then each argument quoted when needed
// (text::quote_windows_argument). The program is read back by other rules
// (no backslash escapes), so it is always quoted; a path cannot hold a quote.
std::u16string windows_command_line(const std::filesystem::path& program, const std::vector<std::u16string>& arguments);

// The arguments a runner of this kind is started with: "run", the game
// executable and "--execute", or for MiniXS "play" and the game executable.
std::vector<std::u16string> runner_start_arguments(const ResolvedRunner& runner);

}  // namespace zelk
