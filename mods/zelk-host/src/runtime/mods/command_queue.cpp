/*
 * Keeps commands in a deque, with their byte total and an atomic flag beside it. push adds at the
 * back within the limits, take_front removes from the front, and put_back_front returns a command
 * there. All three change deque, total and flag under one lock; the flag is also read without it,
 * so an empty queue costs one atomic load.
 */
#include "runtime/mods/command_queue.h"

#include <utility>

namespace zelk::host::mods {

std::size_t CommandQueue::bytes_of(const QueuedCommand& command) {
    return command.control_id.size() + command.command.size();
}

// The caller must hold lock_. A command that brings the total to exactly most_bytes still fits.
bool CommandQueue::fits(const QueuedCommand& command) const {
    return commands_.size() < most_commands && bytes_ + bytes_of(command) <= most_bytes;
}

// The answer may be stale once the lock is released, so push checks again.
bool CommandQueue::has_room_for(const QueuedCommand& command) {
    std::lock_guard guard(lock_);
    return fits(command);
}

bool CommandQueue::push(QueuedCommand command) {
    std::lock_guard guard(lock_);
    if (!fits(command)) return false;
    // Counted before the move below, which may leave the strings empty.
    bytes_ += bytes_of(command);
    commands_.push_back(std::move(command));
    waiting_.store(true, std::memory_order_release);
    return true;
}

std::optional<QueuedCommand> CommandQueue::take_front() {
    if (!waiting_.load(std::memory_order_acquire)) return std::nullopt;
    std::lock_guard guard(lock_);
    // Another taker may have emptied the queue between the flag's load and the lock.
    if (commands_.empty()) return std::nullopt;
    QueuedCommand command = std::move(commands_.front());
    commands_.pop_front();
    bytes_ -= bytes_of(command);
    if (commands_.empty()) waiting_.store(false, std::memory_order_relaxed);
    return command;
}

// Skips fits, so the queue can stand at 4097 commands; push then refuses until enough are taken.
void CommandQueue::put_back_front(QueuedCommand command) {
    std::lock_guard guard(lock_);
    bytes_ += bytes_of(command);
    commands_.push_front(std::move(command));
    waiting_.store(true, std::memory_order_release);
}

CommandQueue& command_queue() {
    // Never destroyed: the control thread may still queue while the process ends.
    static auto* const queue = new CommandQueue;
    return *queue;
}

}  // namespace zelk::host::mods
