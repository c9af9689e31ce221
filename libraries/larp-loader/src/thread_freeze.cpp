#include "thread_freeze.h"

#include "zelk/platform/windows_text.h"

#include <fmt/format.h>

#include <winternl.h>

#include <algorithm>

namespace larp::loader {
namespace {

constexpr NTSTATUS status_info_length_mismatch = static_cast<NTSTATUS>(0xC0000004);

// The ids of this process's threads, the calling one left out, from the
// system's process list: under Wine far faster than a tool-help snapshot,
// which lists every thread of every process one call at a time.
std::expected<std::vector<DWORD>, std::string> other_thread_ids() {
    // 8-byte entries keep the records aligned.
    std::vector<std::uint64_t> buffer(64 * 1024);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ULONG size = static_cast<ULONG>(buffer.size() * sizeof(std::uint64_t));
        ULONG needed = 0;
        const NTSTATUS status = ::NtQuerySystemInformation(SystemProcessInformation, buffer.data(), size, &needed);
        if (status == status_info_length_mismatch) {
            // Processes and threads come and go between two calls.
            buffer.resize(std::max<std::size_t>(buffer.size() * 2, (needed + 0x10000) / sizeof(std::uint64_t)));
            continue;
        }
        if (status < 0) {
            return std::unexpected(fmt::format("the threads of this process cannot be listed: {}",
                                               zelk::platform::windows_error_text(::RtlNtStatusToDosError(status))));
        }
        const auto* const bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
        const std::size_t filled = std::min<std::size_t>(size, needed == 0 ? size : needed);
        const DWORD process = ::GetCurrentProcessId();
        const DWORD self = ::GetCurrentThreadId();
        for (std::size_t offset = 0; offset + sizeof(SYSTEM_PROCESS_INFORMATION) <= filled;) {
            const auto* entry = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(bytes + offset);
            if (static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(entry->UniqueProcessId)) == process) {
                const std::size_t threads_at = offset + sizeof(SYSTEM_PROCESS_INFORMATION);
                const std::size_t count =
                    std::min<std::size_t>(entry->NumberOfThreads, (filled - threads_at) / sizeof(SYSTEM_THREAD_INFORMATION));
                const auto* threads = reinterpret_cast<const SYSTEM_THREAD_INFORMATION*>(bytes + threads_at);
                std::vector<DWORD> ids;
                ids.reserve(count);
                for (std::size_t index = 0; index < count; ++index) {
                    const auto id = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(threads[index].ClientId.UniqueThread));
                    if (id != self) ids.push_back(id);
                }
                return ids;
            }
            if (entry->NextEntryOffset == 0) break;
            offset += entry->NextEntryOffset;
        }
        return std::unexpected(std::string("the threads of this process cannot be listed: the system's process list "
                                           "does not hold it"));
    }
    return std::unexpected(std::string("the threads of this process cannot be listed: the list kept growing"));
}

}  // namespace

std::expected<FrozenThreads, std::string> FrozenThreads::freeze_other_threads() {
    FrozenThreads frozen;
    {
        auto ids = other_thread_ids();
        if (!ids) return std::unexpected(std::move(ids.error()));
        frozen.stopped_.reserve(ids->size());
        for (const DWORD id : *ids) {
            zelk::platform::UniqueHandle handle(
                ::OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, id));
            if (!handle) continue;  // it ended since the list was made
            frozen.stopped_.push_back(StoppedThread{std::move(handle)});
        }
    }
    // From here on nothing allocates or frees until the threads run again.
    for (auto& thread : frozen.stopped_) {
        thread.suspended = ::SuspendThread(thread.handle.get()) != static_cast<DWORD>(-1);
    }
    // Suspending is asynchronous; reading the context waits until the
    // thread has really stopped, and tells where.
    for (auto& thread : frozen.stopped_) {
        if (!thread.suspended) continue;
        thread.context.ContextFlags = CONTEXT_CONTROL;
        if (!::GetThreadContext(thread.handle.get(), &thread.context)) {
            // An ending thread runs no more user code.
            ::ResumeThread(thread.handle.get());
            thread.suspended = false;
        }
    }
    return frozen;
}

FrozenThreads::~FrozenThreads() { resume_all(); }

void FrozenThreads::resume_all() {
    for (auto& thread : stopped_) {
        if (thread.suspended) ::ResumeThread(thread.handle.get());
        thread.suspended = false;
    }
}

}  // namespace larp::loader
