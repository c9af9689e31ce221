#include "runtime/mods/command_queue.h"

namespace zelk::host::mods {

void CommandQueue::push(QueuedCommand command) {
    std::lock_guard guard(lock_);
    commands_.push_back(std::move(command));
    waiting_.store(true, std::memory_order_release);
}

std::vector<QueuedCommand> CommandQueue::take_all() {
    if (!waiting_.load(std::memory_order_acquire)) return {};
    std::lock_guard guard(lock_);
    waiting_.store(false, std::memory_order_relaxed);
    return std::exchange(commands_, {});
}

CommandQueue& command_queue() {
    // Never destroyed: the control thread may still queue while the process ends.
    static auto* const queue = new CommandQueue;
    return *queue;
}

}  // namespace zelk::host::mods
