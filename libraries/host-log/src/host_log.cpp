#include "zelk/host_log/host_log.h"

#include "zelk/platform/unique_handle.h"

#include <windows.h>

#include <mutex>
#include <string>
#include <system_error>

namespace zelk::host_log {
namespace {

struct LogFile {
    std::mutex lock;
    platform::UniqueHandle file;
    std::filesystem::path path;
};

void write_line(const LogFile& log, LogLevel level, std::string_view target, std::string_view message,
                std::initializer_list<LogField> fields) {
    if (!log.file) return;
    std::string line = format_log_line(now_unix_microseconds(), level, target, message, fields);
    line.push_back('\n');
    DWORD written = 0;
    ::WriteFile(log.file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

LogFile& log_file() {
    // Never destroyed: threads of the title may still log while the process
    // ends and static objects go away.
    static auto* const instance = new LogFile;
    return *instance;
}

}  // namespace

std::int64_t now_unix_microseconds() {
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    const std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // 100 ns ticks since 1601-01-01; 11644473600 s lie between 1601 and 1970.
    return static_cast<std::int64_t>(ticks / 10) - 11'644'473'600'000'000;
}

bool open_log_file(const std::filesystem::path& path) {
    std::error_code ignored;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    // Others may read the log (and the launcher replace it) while the game runs.
    platform::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    auto& log = log_file();
    std::lock_guard guard(log.lock);
    log.file = std::move(file);
    log.path = log.file ? path : std::filesystem::path();
    return log.file.valid();
}

std::filesystem::path log_file_path() {
    auto& log = log_file();
    std::lock_guard guard(log.lock);
    return log.path;
}

void write_at_crash(LogLevel level, std::string_view target, std::string_view message) {
    if (!is_written(level)) return;
    auto& log = log_file();
    std::unique_lock guard(log.lock, std::try_to_lock);
    for (int wait = 0; wait < 100 && !guard.owns_lock(); ++wait) {
        ::Sleep(10);
        guard.try_lock();
    }
    write_line(log, level, target, message, {});
}

void write(LogLevel level, std::string_view target, std::string_view message, std::initializer_list<LogField> fields) {
    if (!is_written(level)) return;
    auto& log = log_file();
    std::lock_guard guard(log.lock);
    write_line(log, level, target, message, fields);
}

}  // namespace zelk::host_log
