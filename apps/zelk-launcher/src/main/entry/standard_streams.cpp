#include "main/entry/standard_streams.h"

#include "zelk/platform/windows_text.h"

#include <windows.h>

#include <algorithm>
#include <iterator>

namespace zelk {
namespace {

std::expected<void, std::string> write_to(DWORD which, std::string_view utf8) {
    const HANDLE stream = ::GetStdHandle(which);
    if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return {};
    DWORD mode = 0;
    if (::GetConsoleMode(stream, &mode)) {
        const std::wstring wide = platform::wide_from_utf8(utf8);
        std::size_t done = 0;
        while (done < wide.size()) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 16384));
            if (!::WriteConsoleW(stream, wide.data() + done, chunk, &written, nullptr) || written == 0)
                return std::unexpected(platform::last_error_text());
            done += written;
        }
        return {};
    }
    std::size_t done = 0;
    while (done < utf8.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(utf8.size() - done, 1 << 20));
        if (!::WriteFile(stream, utf8.data() + done, chunk, &written, nullptr))
            return std::unexpected(platform::last_error_text());
        // A non-blocking pipe that nobody empties takes nothing and says so,
        // every time: asking again would never end.
        if (written == 0) return std::unexpected(std::string("the output took none of the bytes written to it"));
        done += written;
    }
    return {};
}

bool is_usable(HANDLE stream) { return stream != nullptr && stream != INVALID_HANDLE_VALUE; }

// A console hands over one typed line at a time; asking for more waits for
// no further line.
std::expected<std::optional<std::string>, std::string> read_console_line(HANDLE console) {
    std::wstring line;
    wchar_t buffer[512];
    for (;;) {
        DWORD got = 0;
        if (!::ReadConsoleW(console, buffer, static_cast<DWORD>(std::size(buffer)), &got, nullptr))
            return std::unexpected(platform::last_error_text());
        if (got == 0) break;
        line.append(buffer, got);
        if (line.back() == L'\n') break;
        // Too long already, whatever line break follows.
        if (line.size() > longest_typed_answer + 1) return std::nullopt;
    }
    if (!line.empty() && line.back() == L'\n') line.pop_back();
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (line.size() > longest_typed_answer) return std::nullopt;
    return platform::utf8_from_wide(line);
}

// A file or pipe is read byte by byte, so what follows the line stays for
// the next question. Input without a line feed would otherwise be read
// whole, however much there is.
std::expected<std::optional<std::string>, std::string> read_byte_line(HANDLE stream) {
    std::string line;
    for (;;) {
        char byte = 0;
        DWORD got = 0;
        if (!::ReadFile(stream, &byte, 1, &got, nullptr)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) break;
            return std::unexpected(platform::windows_error_text(error));
        }
        if (got == 0 || byte == '\n') break;
        // One byte over the longest answer may still be the '\r' of "\r\n".
        if (line.size() > longest_typed_answer) return std::nullopt;
        line.push_back(byte);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > longest_typed_answer) return std::nullopt;
    return line;
}

}  // namespace

std::expected<void, std::string> write_standard_output(std::string_view utf8) {
    return write_to(STD_OUTPUT_HANDLE, utf8);
}

std::expected<void, std::string> write_standard_error(std::string_view utf8) {
    return write_to(STD_ERROR_HANDLE, utf8);
}

bool standard_input_is_console() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    return is_usable(input) && ::GetConsoleMode(input, &mode);
}

std::optional<std::size_t> standard_output_console_width() {
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!is_usable(output) || !::GetConsoleMode(output, &mode)) return std::nullopt;
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (!::GetConsoleScreenBufferInfo(output, &screen)) return std::size_t{80};  // the usual, when it will not say
    const int width = screen.srWindow.Right - screen.srWindow.Left + 1;
    return static_cast<std::size_t>(std::max(width, 1));
}

std::expected<std::optional<std::string>, std::string> read_standard_input_line() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!is_usable(input)) return std::string();  // no input at all: the end of it
    DWORD mode = 0;
    if (::GetConsoleMode(input, &mode)) return read_console_line(input);
    return read_byte_line(input);
}

}  // namespace zelk
