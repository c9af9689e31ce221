#include "zelk/host_log/log_line.h"

#include "zelk/text/utf.h"

#include <fmt/format.h>

#include <charconv>

namespace zelk::host_log {
namespace {

constexpr std::int64_t microseconds_per_day = 86'400'000'000;

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Days since 1970-01-01 to the proleptic Gregorian calendar (H. Hinnant's
// civil_from_days).
CivilDate civil_from_days(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto day_of_era = static_cast<unsigned>(days - era * 146097);
    const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const unsigned month_index = (5 * day_of_year + 2) / 153;
    const unsigned day = day_of_year - (153 * month_index + 2) / 5 + 1;
    const unsigned month = month_index < 10 ? month_index + 3 : month_index - 9;
    return {static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto year_of_era = static_cast<unsigned>(year - era * 400);
    const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

void append_escaped(std::string& line, std::string_view text) {
    const std::string valid = text::replace_invalid_utf8(text);
    for (const char c : valid) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n') line += "\\n";
        else if (byte == '\r') line += "\\r";
        else if (byte == '\t') line.push_back(c);  // breaks no line, and begins reload result lines
        else if (byte < 0x20 || byte == 0x7F) line += fmt::format("\\x{:02x}", byte);
        else line.push_back(c);
    }
}

bool parse_digits(std::string_view text, std::size_t at, std::size_t count, unsigned& value) {
    if (at + count > text.size()) return false;
    const char* first = text.data() + at;
    const char* last = first + count;
    for (const char* p = first; p != last; ++p)
        if (*p < '0' || *p > '9') return false;
    return std::from_chars(first, last, value).ec == std::errc();
}

}  // namespace

bool is_written(LogLevel level) { return level <= LogLevel::Info; }

std::string_view level_text(LogLevel level) {
    switch (level) {
        case LogLevel::Error: return "ERROR";
        case LogLevel::Warn: return " WARN";
        case LogLevel::Info: return " INFO";
        case LogLevel::Debug: return "DEBUG";
        case LogLevel::Trace: return "TRACE";
    }
    return "?????";
}

std::string rfc3339_utc(std::int64_t unix_microseconds) {
    std::int64_t days = unix_microseconds / microseconds_per_day;
    std::int64_t in_day = unix_microseconds % microseconds_per_day;
    if (in_day < 0) {
        in_day += microseconds_per_day;
        --days;
    }
    const CivilDate date = civil_from_days(days);
    const std::int64_t seconds = in_day / 1'000'000;
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", date.year, date.month, date.day, seconds / 3600,
                       seconds / 60 % 60, seconds % 60, in_day % 1'000'000);
}

std::optional<std::int64_t> parse_rfc3339_utc(std::string_view text) {
    // 2024-01-31T12:34:56.123456Z
    if (text.size() != 27 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != '.' || text[26] != 'Z') {
        return std::nullopt;
    }
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, micro = 0;
    if (!parse_digits(text, 0, 4, year) || !parse_digits(text, 5, 2, month) || !parse_digits(text, 8, 2, day) ||
        !parse_digits(text, 11, 2, hour) || !parse_digits(text, 14, 2, minute) || !parse_digits(text, 17, 2, second) ||
        !parse_digits(text, 20, 6, micro)) {
        return std::nullopt;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    const std::int64_t days = days_from_civil(year, month, day);
    return days * microseconds_per_day + (static_cast<std::int64_t>(hour) * 3600 + minute * 60 + second) * 1'000'000 +
           micro;
}

std::string format_log_line(std::int64_t unix_microseconds, LogLevel level, std::string_view target,
                            std::string_view message, std::span<const LogField> fields) {
    std::string line = rfc3339_utc(unix_microseconds);
    line.push_back(' ');
    line += level_text(level);
    line.push_back(' ');
    line += target;
    line += ": ";
    append_escaped(line, message);
    for (const auto& field : fields) {
        line.push_back(' ');
        line += field.name;
        line.push_back('=');
        append_escaped(line, field.value);
    }
    return line;
}

}  // namespace zelk::host_log
