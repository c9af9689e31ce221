// The tick's process-wide state that the mod API reads: the tick counter,
// the runtime's time base, and which thread runs the tick. Needs no OS.
#pragma once

#include "runtime/guard/thread_slot.h"

#include <cstdint>

namespace zelk::host::mods {

namespace detail {
// Non-null while this thread runs a tick: read by every invoke.
extern ThreadSlot game_thread;
}  // namespace detail

// Ticks begun so far (the first tick sees 1).
std::uint64_t ticks_begun();
// Adds one and returns the new count.
std::uint64_t begin_tick();

// The moment the mods runtime started; seconds_since_start is 0 before.
void record_time_base();
double seconds_since_start();

// Whether this thread is running a tick now (invoke works only there).
inline bool on_game_thread() { return detail::game_thread.get() != nullptr; }

class GameThreadScope {
public:
    GameThreadScope();
    ~GameThreadScope();
    GameThreadScope(const GameThreadScope&) = delete;
    GameThreadScope& operator=(const GameThreadScope&) = delete;
};

}  // namespace zelk::host::mods
