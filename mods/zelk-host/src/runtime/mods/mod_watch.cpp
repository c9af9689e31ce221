#include "runtime/mods/mod_watch.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zelk::host::mods {
namespace {

struct Watch {
    std::mutex lock;
    std::condition_variable asked;
    std::optional<ModFolders> wanted;  // a look asked for and not yet made
    std::optional<ModScan> finished;
    std::atomic<bool> under_way{false};  // asked for and not yet taken
    std::atomic<bool> ready{false};      // finished holds a look
};

Watch& watch() {
    // Never destroyed: the title's thread may tick while the process ends.
    static auto* const instance = new Watch;
    return *instance;
}

void look_when_asked() noexcept {
    auto& state = watch();
    for (;;) {
        ModFolders folders;
        {
            std::unique_lock guard(state.lock);
            state.asked.wait(guard, [&] { return state.wanted.has_value(); });
            folders = std::move(*state.wanted);
            state.wanted.reset();
        }
        try {
            auto scan = scan_mods(folders.mods);
            std::lock_guard guard(state.lock);
            state.finished = std::move(scan);
            state.ready.store(true, std::memory_order_release);
        } catch (...) {
            // Out of memory: no look this time; the next request tries again.
            state.under_way.store(false);
        }
    }
}

}  // namespace

void start_mod_watch() { std::thread(look_when_asked).detach(); }

void ask_for_a_look(const ModFolders& folders) {
    auto& state = watch();
    if (state.under_way.exchange(true)) return;
    {
        std::lock_guard guard(state.lock);
        state.wanted = folders;
    }
    state.asked.notify_one();
}

std::optional<ModScan> take_finished_look() {
    auto& state = watch();
    if (!state.ready.load(std::memory_order_acquire)) return std::nullopt;
    std::optional<ModScan> look;
    {
        std::lock_guard guard(state.lock);
        look = std::move(state.finished);
        state.finished.reset();
        state.ready.store(false, std::memory_order_relaxed);
    }
    state.under_way.store(false);
    return look;
}

}  // namespace zelk::host::mods
