// The runner's control file (LARP_CONTROL): a thread reads what was
// appended to it every 100 ms and hands each look's "<id> mod <command>"
// lines to the mods runtime.
#pragma once

#include "vesk/hle/control_lines.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vesk::hle {

// One look after another at the file: only what was appended since the
// first look counts. A file that shrinks, is replaced by another, or was
// written anew over what was read (the bytes before the place to read on
// from are no longer the ones read there) is read from its start. A line
// whose start was not read (it was there before the first look, or its
// start was skipped) is never taken.
class ControlFileFollower {
public:
    // A look reads at most this much; what was appended beyond it is
    // skipped, so that a runaway writer costs neither memory nor time.
    static constexpr std::uint64_t most_bytes_per_look = 4 << 20;

    // Remembers the file's size now (0 when it cannot be read).
    explicit ControlFileFollower(std::filesystem::path file);

    struct Look {
        std::vector<ControlCommand> commands;
        std::size_t dropped_lines = 0;     // too long to take
        std::uint64_t skipped_bytes = 0;  // beyond most_bytes_per_look
    };
    Look look();

private:
    struct Identity {
        std::uint32_t volume = 0;
        std::uint64_t index = 0;
        friend bool operator==(const Identity&, const Identity&) = default;
    };
    void remember_read(std::string_view bytes);

    std::filesystem::path file_;
    std::uint64_t position_ = 0;
    std::optional<Identity> identity_;
    // The bytes just before position_, as they were read: a few, and the
    // incomplete line with the line feed before it.
    std::string recent_;
    ControlLineSplitter splitter_;
};

// What a look brought, in order.
using ControlHandler = std::function<void(std::span<const ControlCommand> commands)>;
// One command at a time, for a handler that needs no looks.
using ControlCommandHandler = std::function<void(const ControlCommand& command)>;

// A thread that looks at the file every `period` and calls the handler with
// each look's commands; stopped and joined when the reader goes. It logs
// (larp::control) what a look dropped or skipped, once per look.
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

// Where the process's reader hands its commands; commands that arrive
// while none is set are dropped. A later call replaces the handler.
void set_control_handler(ControlHandler handler);
void set_control_handler(ControlCommandHandler handler);
// With LARP_CONTROL set to an absolute path, starts the process's reader,
// which runs for the life of the process; the file's size is taken before
// this returns. Later calls do nothing.
void start_control_reader();
// Whether start_control_reader has started the reader.
bool control_reader_started();

}  // namespace vesk::hle
