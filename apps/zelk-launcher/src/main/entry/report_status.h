// The one sink for progress and result lines of the shared code: printed on
// standard output by the console face, sent to the window once the window
// has installed its sender.
#pragma once

#include "main/entry/channel.h"

#include <string>
#include <string_view>

namespace zelk {

void report_status(std::string_view line);

// Replaces the process-wide progress hook; from now on report_status sends
// every line through it instead of printing.
void install_progress_sender(Sender<std::string> sender);

// One line that rewrites itself in place, for a console that a person
// watches: shown only while standard output is a console and no window's
// sender is installed, so files, pipes and the window never see it. It is
// erased before report_status prints the next line, so what stays on the
// console is the status lines alone.
void show_console_progress_line(std::string_view text);
void erase_console_progress_line();

}  // namespace zelk
