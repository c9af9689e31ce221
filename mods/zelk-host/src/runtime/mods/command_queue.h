// Console commands waiting for the game thread: the control thread appends,
// the tick takes them one at a time, in arrival order. Bounded, so that a
// runner that floods its control file while the game thread is busy costs
// the game no more than the limits. Needs no OS.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace zelk::host::mods {

struct QueuedCommand {
    std::string control_id;
    std::string command;
    // Left in the queue once already, with a line saying why.
    bool told_to_wait = false;
};

class CommandQueue {
public:
    static constexpr std::size_t most_commands = 4096;
    // Of their ids and texts together.
    static constexpr std::size_t most_bytes = 4 << 20;

    // Whether a push of this command would be taken now.
    bool has_room_for(const QueuedCommand& command);
    // False, keeping nothing, when the queue is full.
    bool push(QueuedCommand command);
    // The first command waiting; costs no lock while nothing waits, as in
    // almost every tick.
    std::optional<QueuedCommand> take_front();
    // A command taken that must wait: first again, whatever the limits.
    void put_back_front(QueuedCommand command);
    // Whether any command waits.
    bool waiting() const { return waiting_.load(std::memory_order_acquire); }

private:
    static std::size_t bytes_of(const QueuedCommand& command);
    bool fits(const QueuedCommand& command) const;

    std::mutex lock_;
    std::deque<QueuedCommand> commands_;
    std::size_t bytes_ = 0;
    std::atomic<bool> waiting_{false};
};

CommandQueue& command_queue();

}  // namespace zelk::host::mods
