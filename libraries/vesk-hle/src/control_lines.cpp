#include "vesk/hle/control_lines.h"

#include "zelk/text/utf.h"

namespace vesk::hle {

std::optional<ControlCommand> parse_control_line(std::string_view raw) {
    const std::string line = zelk::text::trim_unicode_white_space(zelk::text::replace_invalid_utf8(raw));
    for (std::size_t at = line.find("mod "); at != std::string::npos; at = line.find("mod ", at + 1)) {
        if (at != 0 && line[at - 1] != ' ') continue;
        std::string command = zelk::text::trim_unicode_white_space(std::string_view(line).substr(at + 4));
        if (command.empty()) return std::nullopt;
        const std::string_view id = at == 0 ? std::string_view() : std::string_view(line).substr(0, at - 1);
        return ControlCommand{zelk::text::trim_unicode_white_space(id), std::move(command)};
    }
    return std::nullopt;
}

ControlLineSplitter::Lines ControlLineSplitter::feed(std::string_view bytes) {
    Lines lines;
    while (!bytes.empty()) {
        const auto feed_at = bytes.find('\n');
        const std::string_view part = bytes.substr(0, feed_at);
        if (mode_ == Mode::Taking) {
            if (pending_.size() + part.size() > longest_line) {
                mode_ = Mode::Dropping;
                pending_.clear();
            } else {
                pending_.append(part);
            }
        }
        if (feed_at == std::string_view::npos) break;
        if (mode_ == Mode::Dropping) ++lines.dropped;
        else if (mode_ == Mode::Taking) lines.complete.push_back(std::move(pending_));
        pending_.clear();
        mode_ = Mode::Taking;
        bytes.remove_prefix(feed_at + 1);
    }
    return lines;
}

void ControlLineSplitter::reset() {
    pending_.clear();
    mode_ = Mode::Taking;
}

void ControlLineSplitter::skip_to_next_line() {
    pending_.clear();
    mode_ = Mode::Skipping;
}

}  // namespace vesk::hle
