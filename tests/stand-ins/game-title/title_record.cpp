#include "title_record.h"

#include "zelk/host_log/host_log.h"
#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"

#include <windows.h>

#include <filesystem>
#include <mutex>

namespace stand_in {
namespace {

std::mutex record_lock;
zelk::platform::UniqueHandle record_file;

std::filesystem::path record_path() {
    if (auto named = zelk::platform::environment_variable(L"ZELK_STAND_IN_RECORD")) return *named;
    if (auto host_log = zelk::platform::environment_variable(L"ZELK_HOST_LOG")) {
        return std::filesystem::path(*host_log).parent_path() / L"zelk-stand-in-title.jsonl";
    }
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path() / L"zelk-stand-in-title.jsonl";
}

}  // namespace

// The host log's own clock, so that the record's times compare with its lines.
std::int64_t unix_microseconds_now() { return zelk::host_log::now_unix_microseconds(); }

void open_record() {
    const auto path = record_path();
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::lock_guard guard(record_lock);
    record_file.reset(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

void record_event(std::string_view event, nlohmann::json fields) {
    const auto now = unix_microseconds_now();
    fields["event"] = event;
    fields["time"] = zelk::host_log::rfc3339_utc(now);
    fields["time_us"] = now;
    const std::string line = fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::lock_guard guard(record_lock);
    if (!record_file) return;
    DWORD written = 0;
    ::WriteFile(record_file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace stand_in
