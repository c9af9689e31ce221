// Every other thread of this process held still while code is rewritten.
// All the listing, opening and allocating happens before the first thread
// is suspended: a suspended thread may hold the heap's lock (or any other),
// so nothing between suspending and resuming may wait for one.
#pragma once

#include "zelk/platform/unique_handle.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace larp::loader {

class FrozenThreads {
public:
    // Suspends every thread of this process but the calling one and waits
    // until each has stopped (reading its context does). Threads that end
    // meanwhile are left out.
    static std::expected<FrozenThreads, std::string> freeze_other_threads();

    FrozenThreads(FrozenThreads&&) noexcept = default;
    FrozenThreads& operator=(FrozenThreads&&) = delete;
    FrozenThreads(const FrozenThreads&) = delete;
    FrozenThreads& operator=(const FrozenThreads&) = delete;
    // Resumes exactly the threads it suspended.
    ~FrozenThreads();

    [[nodiscard]] std::size_t count() const {
        std::size_t suspended = 0;
        for (const auto& thread : stopped_) suspended += thread.suspended ? 1 : 0;
        return suspended;
    }

    // Sends each stopped thread on at destination(instruction pointer) when
    // that differs from where it stopped. Counts the moved threads in
    // `moved`; returns the system's error code of a move that failed (the
    // rest are not tried), else 0. Allocates nothing.
    template <typename Destination>
    DWORD move_threads(const Destination& destination, std::size_t& moved) {
        for (auto& thread : stopped_) {
            if (!thread.suspended) continue;
            const std::uintptr_t next = destination(static_cast<std::uintptr_t>(thread.context.Rip));
            if (next == thread.context.Rip) continue;
            thread.context.Rip = next;
            if (!::SetThreadContext(thread.handle.get(), &thread.context)) return ::GetLastError();
            ++moved;
        }
        return 0;
    }

private:
    struct StoppedThread {
        zelk::platform::UniqueHandle handle;
        CONTEXT context{};
        bool suspended = false;
    };
    FrozenThreads() = default;
    void resume_all();

    std::vector<StoppedThread> stopped_;
};

}  // namespace larp::loader
