// The runner's control file as lines and commands: what it gains is cut
// into complete lines, and a line "<id> mod <command>" becomes one command
// for the host. Needs no OS.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::hle {

struct ControlCommand {
    std::string id;       // echoed in every answer line
    std::string command;  // the text after "mod "
    friend bool operator==(const ControlCommand&, const ControlCommand&) = default;
};

// The line trimmed; the first word "mod" followed by a space splits it:
// the text before the space preceding it is the id, the text after "mod "
// the command. Other lines (and an empty command) give nothing. Bytes that
// are not UTF-8 are replaced.
std::optional<ControlCommand> parse_control_line(std::string_view line);

// Complete lines (up to each line feed) out of the bytes a file gains; an
// incomplete last line waits for the rest. A line longer than the limit is
// dropped whole, however long it grows, so a runaway writer costs no more
// memory than that.
class ControlLineSplitter {
public:
    static constexpr std::size_t longest_line = 65536;

    struct Lines {
        std::vector<std::string> complete;
        std::size_t dropped = 0;  // lines longer than longest_line
    };
    Lines feed(std::string_view bytes);
    // Forgets an incomplete line (the file was replaced or cut short).
    void reset();
    // Forgets an incomplete line and passes over everything up to the next
    // line feed, without counting it as dropped: the start of that line was
    // never read (it was there before the reader, or skipped), so what
    // follows is no line of its own.
    void skip_to_next_line();
    // The bytes of the incomplete line kept so far; 0 while one is dropped
    // or passed over.
    std::size_t pending_size() const { return pending_.size(); }

private:
    enum class Mode { Taking, Dropping, Skipping };
    std::string pending_;
    Mode mode_ = Mode::Taking;
};

}  // namespace vesk::hle
