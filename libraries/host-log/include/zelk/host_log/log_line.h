// One line of the host's log: "time level target: message name=value...".
// Pure text rules, no OS.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelk::host_log {

enum class LogLevel : std::uint8_t { Error, Warn, Info, Debug, Trace };

struct LogField {
    std::string_view name;
    std::string value;
};

// Only ERROR, WARN and INFO reach the file.
bool is_written(LogLevel level);

// "ERROR", " WARN", " INFO" (right-aligned in five characters).
std::string_view level_text(LogLevel level);

// RFC 3339 UTC with six fractional digits and "Z", from microseconds since
// 1970-01-01T00:00:00Z.
std::string rfc3339_utc(std::int64_t unix_microseconds);
// The reverse of rfc3339_utc, for readers of the log (tests, tools).
std::optional<std::int64_t> parse_rfc3339_utc(std::string_view text);

// The whole line without its line feed. The message and field values are
// written as given, except that invalid UTF-8 is replaced and control
// characters other than the tab are escaped (\n, \r, \xNN): one event stays
// one line, and no text a mod logs can pose as a line of its own.
std::string format_log_line(std::int64_t unix_microseconds, LogLevel level, std::string_view target,
                            std::string_view message, std::span<const LogField> fields = {});

}  // namespace zelk::host_log
