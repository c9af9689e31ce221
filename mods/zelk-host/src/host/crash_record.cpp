#include "host/crash_record.h"

#include "runtime/guard/fault_guard.h"
#include "runtime/mods/code_place.h"
#include "runtime/mods/mod_registry.h"
#include "zelk/host_log/host_log.h"
#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/path_text.h"

#include <windows.h>

#include <dbghelp.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace zelk::host {
namespace {

constexpr std::string_view target = "zelk_host::host";
constexpr std::size_t dumps_kept = 3;

LPTOP_LEVEL_EXCEPTION_FILTER earlier_filter = nullptr;
// The thread writing the record, and the code of its crash.
std::atomic<DWORD> recording_thread{0};
std::atomic<DWORD> first_code{0};
std::atomic<bool> recorded{false};

void line(host_log::LogLevel level, std::string_view text) { host_log::write_at_crash(level, target, text); }

// The loaded mods, as far as their list can be read at once.
void record_mods() {
    std::vector<std::string> lines;
    const bool read = mods::mod_registry().visit_if_free([&](const mods::ModRecord& mod) {
        lines.push_back(fmt::format("crash: mod {} loaded as {} at {:#x}", mod.name,
                                    text::utf8_of_path(mod.copy_path.filename()),
                                    reinterpret_cast<std::uintptr_t>(mod.module.get())));
    });
    if (!read) lines.push_back("crash: the loaded mods are not listed: their list was in use");
    for (const auto& text : lines) line(host_log::LogLevel::Info, text);
}

// Dumps older than the newest dumps_kept - 1 go, so that with the new one
// no more than dumps_kept are left.
void make_room_for_a_dump(const std::filesystem::path& folder) {
    struct Dump {
        std::filesystem::path path;
        ULONGLONG written;
    };
    std::vector<Dump> dumps;
    WIN32_FIND_DATAW found{};
    const platform::UniqueFindHandle search(::FindFirstFileW((folder / L"zelk-crash-*.dmp").c_str(), &found));
    if (search) {
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
            const ULONGLONG written =
                (ULONGLONG{found.ftLastWriteTime.dwHighDateTime} << 32) | found.ftLastWriteTime.dwLowDateTime;
            dumps.push_back({folder / found.cFileName, written});
        } while (::FindNextFileW(search.get(), &found));
    }
    std::sort(dumps.begin(), dumps.end(), [](const Dump& a, const Dump& b) { return a.written > b.written; });
    for (std::size_t index = dumps_kept - 1; index < dumps.size(); ++index) ::DeleteFileW(dumps[index].path.c_str());
}

// The minidump of this process at the crash, beside the log; what became
// of it, for the log.
std::string write_minidump(EXCEPTION_POINTERS* exception) {
    const auto log = host_log::log_file_path();
    if (log.empty() || !log.has_parent_path()) return "crash: no minidump: the host has no log to put it beside";
    const auto folder = log.parent_path();
    const auto dump = folder / platform::wide_from_utf8(fmt::format("zelk-crash-{}.dmp", ::GetCurrentProcessId()));
    make_room_for_a_dump(folder);
    // From the system's folder only, and only now: nothing of it is loaded
    // into a game that never crashes.
    const platform::UniqueModule dbghelp(::LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!dbghelp) return fmt::format("crash: no minidump: dbghelp.dll not loaded ({})", platform::last_error_text());
    using WriteDump = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                    PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);
    const auto write_dump =
        reinterpret_cast<WriteDump>(reinterpret_cast<void*>(::GetProcAddress(dbghelp.get(), "MiniDumpWriteDump")));
    if (write_dump == nullptr) return "crash: no minidump: dbghelp.dll has no MiniDumpWriteDump";
    const platform::UniqueHandle file(
        ::CreateFileW(dump.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return fmt::format("crash: no minidump: {} not made ({})", text::utf8_of_path(dump), platform::last_error_text());
    MINIDUMP_EXCEPTION_INFORMATION information{::GetCurrentThreadId(), exception, FALSE};
    if (!write_dump(::GetCurrentProcess(), ::GetCurrentProcessId(), file.get(), MiniDumpNormal, &information, nullptr,
                    nullptr)) {
        return fmt::format("crash: no minidump: {} not written ({})", text::utf8_of_path(dump),
                           platform::last_error_text());
    }
    return fmt::format("crash: minidump {}", text::utf8_of_path(dump));
}

void record_crash(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    char place[512];
    const std::size_t length =
        mods::write_code_place(reinterpret_cast<std::uintptr_t>(record.ExceptionAddress), place);
    line(host_log::LogLevel::Error,
         fmt::format("crash: {} on thread {}",
                     guard::describe_fault_at(static_cast<std::uint32_t>(record.ExceptionCode),
                                              std::string_view(place, length)),
                     ::GetCurrentThreadId()));
    record_mods();
    line(host_log::LogLevel::Info, write_minidump(exception));
}

LONG hand_on(EXCEPTION_POINTERS* exception) {
    return earlier_filter != nullptr ? earlier_filter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI crash_filter(EXCEPTION_POINTERS* exception) {
    const DWORD thread = ::GetCurrentThreadId();
    DWORD nobody = 0;
    if (!recording_thread.compare_exchange_strong(nobody, thread)) {
        // A fault while this thread writes the record or runs the filter it
        // hands on to (Wine 8 brings that fault here again): never into the
        // filters again; the process ends with the crash it was recording.
        if (nobody == thread) ::TerminateProcess(::GetCurrentProcess(), first_code.load());
        // Another thread crashing meanwhile waits (a while, not for ever)
        // until the record is written, then goes the usual way.
        for (int wait = 0; wait < 3000 && !recorded.load(); ++wait) ::Sleep(10);
        return hand_on(exception);
    }
    first_code = exception->ExceptionRecord->ExceptionCode;
    try {
        record_crash(exception);
    } catch (...) {
        // Out of memory for the record: the crash goes on as it would.
    }
    recorded = true;
    return hand_on(exception);
}

}  // namespace

void install_crash_record() {
    static const bool installed = [] {
        earlier_filter = ::SetUnhandledExceptionFilter(crash_filter);
        return true;
    }();
    (void)installed;
}

}  // namespace zelk::host
