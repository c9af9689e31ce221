// Console commands waiting for the next tick: the control thread appends,
// the tick takes them all, in arrival order. Needs no OS.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zelk::host::mods {

struct QueuedCommand {
    std::string control_id;
    std::string command;
};

class CommandQueue {
public:
    void push(QueuedCommand command);
    // Everything queued so far; costs no lock while nothing waits, as in
    // almost every tick.
    std::vector<QueuedCommand> take_all();

private:
    std::mutex lock_;
    std::vector<QueuedCommand> commands_;
    std::atomic<bool> waiting_{false};
};

CommandQueue& command_queue();

}  // namespace zelk::host::mods
