#include "main/entry/end_run.h"

#include "main/entry/standard_streams.h"

#include <fmt/format.h>

namespace zelk {
namespace {

// An error is one line on the console: what a message says below its first
// line (the window shows it there) follows it after a space.
std::string on_one_line(std::string_view message) {
    std::string line;
    line.reserve(message.size());
    for (std::size_t at = 0; at < message.size(); ++at) {
        if (message[at] == '\r' && at + 1 < message.size() && message[at + 1] == '\n') continue;
        line += message[at] == '\n' ? ' ' : message[at];
    }
    return line;
}

}  // namespace

int end_run(const std::expected<void, std::string>& outcome) {
    if (outcome) return 0;
    (void)write_standard_error(fmt::format("Zelk Launcher: {}\n", on_one_line(outcome.error())));
    return 1;
}

}  // namespace zelk
