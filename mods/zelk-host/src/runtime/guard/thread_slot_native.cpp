/*
 * Gives each ThreadSlot the next free index into an array that every thread has its own copy of,
 * starting out null.
 */
#include "runtime/guard/thread_slot.h"

#include <atomic>

namespace zelk::host {
namespace {

std::atomic<std::uint32_t> slots_taken{0};

}  // namespace

ThreadSlot::ThreadSlot() {
    const std::uint32_t index = slots_taken.fetch_add(1);
    if (index < native_slot_count) index_ = index;
}

void** ThreadSlot::native_slots() noexcept {
    thread_local void* values[native_slot_count] = {};
    return values;
}

}  // namespace zelk::host
