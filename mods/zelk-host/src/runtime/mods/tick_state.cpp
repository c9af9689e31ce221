#include "runtime/mods/tick_state.h"

#include <atomic>
#include <chrono>

namespace zelk::host::mods {
namespace {

std::atomic<std::uint64_t> tick_counter{0};
// steady_clock ticks of the time base; 0 while the runtime has not started.
std::atomic<std::int64_t> time_base{0};

}  // namespace

std::uint64_t ticks_begun() { return tick_counter.load(); }

std::uint64_t begin_tick() { return tick_counter.fetch_add(1) + 1; }

void record_time_base() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    time_base.store(now == 0 ? 1 : now);
}

double seconds_since_start() {
    const std::int64_t base = time_base.load();
    if (base == 0) return 0;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return std::chrono::duration<double>(std::chrono::steady_clock::duration(now - base)).count();
}

namespace detail {
ThreadSlot game_thread;
}  // namespace detail

GameThreadScope::GameThreadScope() { detail::game_thread.set(&detail::game_thread); }

GameThreadScope::~GameThreadScope() { detail::game_thread.set(nullptr); }

}  // namespace zelk::host::mods
