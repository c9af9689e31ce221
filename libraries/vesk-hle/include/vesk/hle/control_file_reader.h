// The runner's control file (LARP_CONTROL): a thread reads what was
// appended to it every 100 ms and hands each "<id> mod <command>" line to
// the mods runtime.
#pragma once

#include "vesk/hle/control_lines.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vesk::hle {

// One look after another at the file: only what was appended since the
// first look counts. A file that shrinks, or is replaced by another, is
// read from its start.
class ControlFileFollower {
public:
    // Remembers the file's size now (0 when it cannot be read).
    explicit ControlFileFollower(std::filesystem::path file);

    struct Look {
        std::vector<ControlCommand> commands;
        std::size_t dropped_lines = 0;  // too long to take
    };
    Look look();

private:
    struct Identity {
        std::uint32_t volume = 0;
        std::uint64_t index = 0;
        friend bool operator==(const Identity&, const Identity&) = default;
    };

    std::filesystem::path file_;
    std::uint64_t position_ = 0;
    std::optional<Identity> identity_;
    ControlLineSplitter splitter_;
};

using ControlHandler = std::function<void(const ControlCommand&)>;

// A thread that looks at the file every `period` and calls the handler for
// each command, in order; stopped and joined when the reader goes.
class ControlFileReader {
public:
    ControlFileReader(std::filesystem::path file, ControlHandler handler,
                      std::chrono::milliseconds period = std::chrono::milliseconds(100));
    ~ControlFileReader();
    ControlFileReader(const ControlFileReader&) = delete;
    ControlFileReader& operator=(const ControlFileReader&) = delete;

private:
    struct Thread;
    std::unique_ptr<Thread> thread_;
};

// Where the process's reader hands its commands (the mods runtime sets it
// when it starts); commands that arrive before are dropped.
void set_control_handler(ControlHandler handler);
// With LARP_CONTROL set, starts the process's reader, which runs for the
// life of the process; the file's size is taken before this returns.
void start_control_reader();

}  // namespace vesk::hle
