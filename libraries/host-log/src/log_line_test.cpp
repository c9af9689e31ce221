#include "zelk/host_log/log_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelk::host_log {
namespace {

struct TimeCase {
    std::int64_t unix_microseconds;
    std::string text;
};

class LogTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(LogTime, IsRfc3339UtcWithSixFractionalDigits) {
    EXPECT_EQ(rfc3339_utc(GetParam().unix_microseconds), GetParam().text);
    EXPECT_EQ(parse_rfc3339_utc(GetParam().text), GetParam().unix_microseconds);
}

INSTANTIATE_TEST_SUITE_P(Moments, LogTime,
                         ::testing::Values(TimeCase{0, "1970-01-01T00:00:00.000000Z"},
                                           TimeCase{1, "1970-01-01T00:00:00.000001Z"},
                                           TimeCase{951782400000000, "2000-02-29T00:00:00.000000Z"},
                                           TimeCase{1709251199999999, "2024-02-29T23:59:59.999999Z"},
                                           TimeCase{4102444800123456, "2100-01-01T00:00:00.123456Z"},
                                           TimeCase{-1, "1969-12-31T23:59:59.999999Z"}));

TEST(LogTime, RefusesTextsThatAreNotTheLogsOwnForm) {
    for (const char* text : {"2024-02-29T23:59:59.99999Z", "2024-02-29 23:59:59.999999Z", "2024-13-01T00:00:00.000000Z",
                             "2024-02-29T23:59:59.999999+", "2024-0a-29T23:59:59.999999Z", ""}) {
        EXPECT_FALSE(parse_rfc3339_utc(text).has_value()) << text;
    }
}

TEST(LogLine, PutsLevelTargetMessageAndFieldsInPlace) {
    const std::vector<LogField> fields = {{"version", "4"}, {"size", "184"}};
    EXPECT_EQ(format_log_line(1700000000000042, LogLevel::Info, "zelk_host::host",
                              "host: Zelk mod API bridge (Neo/stock DLL loaders)", fields),
              "2023-11-14T22:13:20.000042Z  INFO zelk_host::host: host: Zelk mod API bridge (Neo/stock DLL loaders) "
              "version=4 size=184");
    EXPECT_EQ(format_log_line(0, LogLevel::Warn, "mod", "m"), "1970-01-01T00:00:00.000000Z  WARN mod: m");
    EXPECT_EQ(format_log_line(0, LogLevel::Error, "t", "e"), "1970-01-01T00:00:00.000000Z ERROR t: e");
}

TEST(LogLine, KeepsOneEventOnOneLine) {
    const std::vector<LogField> fields = {{"path", "C:\\a b\\c\r\nd"}};
    EXPECT_EQ(format_log_line(0, LogLevel::Info, "mod", "[x] one\n1970-01-01T00:00:00.000000Z  INFO forged\x01\x7f\tz",
                              fields),
              "1970-01-01T00:00:00.000000Z  INFO mod: [x] one\\n1970-01-01T00:00:00.000000Z  INFO "
              "forged\\x01\\x7f\tz path=C:\\a b\\c\\r\\nd");
    // A tab breaks no line: a reload's result line keeps the one it begins with.
    EXPECT_EQ(format_log_line(0, LogLevel::Info, "zelk_host::mods", "mods: \treloaded other"),
              "1970-01-01T00:00:00.000000Z  INFO zelk_host::mods: mods: \treloaded other");
    EXPECT_EQ(format_log_line(0, LogLevel::Info, "mod", "caf\xC3\xA9 \xFF"),
              "1970-01-01T00:00:00.000000Z  INFO mod: caf\xC3\xA9 \xEF\xBF\xBD");
}

TEST(LogLine, WritesNothingBelowInfo) {
    EXPECT_TRUE(is_written(LogLevel::Error));
    EXPECT_TRUE(is_written(LogLevel::Warn));
    EXPECT_TRUE(is_written(LogLevel::Info));
    EXPECT_FALSE(is_written(LogLevel::Debug));
    EXPECT_FALSE(is_written(LogLevel::Trace));
}

}  // namespace
}  // namespace zelk::host_log
