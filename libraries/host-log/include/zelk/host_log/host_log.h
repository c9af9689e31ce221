// The host's log file: one per game process, created or emptied at each
// start, written by every part of the host under one lock.
#pragma once

#include "zelk/host_log/log_line.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string_view>

namespace zelk::host_log {

// Creates the parent folders (failures ignored) and creates or empties the
// file. False when it cannot be opened: the host then runs on without a log
// and every write does nothing.
bool open_log_file(const std::filesystem::path& path);

// Writes one line (when the level is written at all) and keeps it whole even
// with several threads writing.
void write(LogLevel level, std::string_view target, std::string_view message,
           std::initializer_list<LogField> fields = {});

inline void info(std::string_view target, std::string_view message, std::initializer_list<LogField> fields = {}) {
    write(LogLevel::Info, target, message, fields);
}
inline void warn(std::string_view target, std::string_view message, std::initializer_list<LogField> fields = {}) {
    write(LogLevel::Warn, target, message, fields);
}
inline void error(std::string_view target, std::string_view message, std::initializer_list<LogField> fields = {}) {
    write(LogLevel::Error, target, message, fields);
}

// The open log file's path; empty while none is open.
std::filesystem::path log_file_path();

// For a process about to end on a crash: writes the line as write does,
// waiting no more than about a second for a line another writer (or the
// crashing thread itself) is in the middle of, and then without the lock.
void write_at_crash(LogLevel level, std::string_view target, std::string_view message);

// The system's UTC clock, in microseconds since 1970.
std::int64_t now_unix_microseconds();

}  // namespace zelk::host_log
