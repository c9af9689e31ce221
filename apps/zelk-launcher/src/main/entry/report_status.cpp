#include "main/entry/report_status.h"

#include "main/entry/standard_streams.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace zelk {
namespace {

// Held for one send or one print, so lines of several threads never mix.
std::mutex progress_hook_lock;
std::optional<Sender<std::string>> progress_hook;
// How many characters of the console progress line are on the screen,
// from the start of the cursor's line; 0 when none is shown.
std::size_t shown_progress_width = 0;

// Under the lock: the cursor goes back to the start of the line, over
// blanks where the progress line was.
void erase_shown_progress_line() {
    if (shown_progress_width == 0) return;
    std::string blank = "\r";
    blank.append(shown_progress_width, ' ');
    blank.push_back('\r');
    (void)write_standard_output(blank);
    shown_progress_width = 0;
}

}  // namespace

void report_status(std::string_view line) {
    std::lock_guard guard(progress_hook_lock);
    if (progress_hook) {
        progress_hook->send(std::string(line));  // a window that has gone drops it
        return;
    }
    erase_shown_progress_line();
    std::string text(line);
    text.push_back('\n');
    (void)write_standard_output(text);  // a closed standard output has no one to tell
}

void install_progress_sender(Sender<std::string> sender) {
    std::lock_guard guard(progress_hook_lock);
    progress_hook = std::move(sender);
}

void show_console_progress_line(std::string_view text) {
    std::lock_guard guard(progress_hook_lock);
    if (progress_hook) return;
    const auto width = standard_output_console_width();
    if (!width) return;
    // A line that reached the last column would wrap, and the carriage
    // return would then go back to the start of the second part only.
    const std::string_view shown = text.substr(0, std::min(text.size(), *width - 1));
    std::string line = "\r";
    line.append(shown);
    if (shown.size() < shown_progress_width) line.append(shown_progress_width - shown.size(), ' ');
    (void)write_standard_output(line);
    shown_progress_width = std::max(shown_progress_width, shown.size());
}

void erase_console_progress_line() {
    std::lock_guard guard(progress_hook_lock);
    erase_shown_progress_line();
}

}  // namespace zelk
