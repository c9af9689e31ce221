// Writing to the launcher's standard output and error, and reading answers
// from its standard input. A console gets UTF-16 through WriteConsoleW so
// every character shows; a pipe or file gets the UTF-8 bytes. Nothing is
// buffered, so a prompt is on screen as soon as the call returns.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zelk {

std::expected<void, std::string> write_standard_output(std::string_view utf8);
std::expected<void, std::string> write_standard_error(std::string_view utf8);

// True when standard input is an interactive console, not a file or pipe.
bool standard_input_is_console();
// The width in characters of the console window that standard output
// writes to; nothing when standard output is a file or pipe.
std::optional<std::size_t> standard_output_console_width();
// The longest answer a user types or pastes: longer than any path Windows
// opens.
inline constexpr std::size_t longest_typed_answer = 32'767;
// One line of standard input, without its line break; at the end of the
// input, what was read so far (an empty line when nothing was). Reads no
// further than the line, so the next call gets the next line. A line longer
// than longest_typed_answer characters is read no further and is no answer:
// nothing stands for it.
std::expected<std::optional<std::string>, std::string> read_standard_input_line();

}  // namespace zelk
