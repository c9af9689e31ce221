// The runner's control file: the bytes it gains, fed in pieces as the
// reader finds them, cut into lines and read as commands. The first input
// byte chooses the piece size, the rest is what the file gains.
//
// Properties: however the bytes arrive, the same complete lines come out,
// each without its line feed and no longer than the limit, and the lines
// dropped for their length are counted; a splitter told to skip to the next
// line gives exactly the lines after the first line feed, and never keeps
// more of an incomplete line than the limit; a command is valid UTF-8 with no
// white space at either end, its id and text taken from the line around
// the word "mod".
#include "vesk/hle/control_lines.h"
#include "zelk/fuzz/fuzz_input.h"
#include "zelk/text/utf.h"

#include <string>
#include <vector>

namespace {

struct Split {
    std::vector<std::string> lines;
    std::size_t dropped = 0;
};

Split split_in_pieces(std::string_view bytes, std::size_t piece, bool skip_first_line = false) {
    vesk::hle::ControlLineSplitter splitter;
    if (skip_first_line) splitter.skip_to_next_line();
    Split split;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        auto lines = splitter.feed(bytes.substr(at, piece));
        for (auto& line : lines.complete) split.lines.push_back(std::move(line));
        split.dropped += lines.dropped;
        ZELK_FUZZ_EXPECT(splitter.pending_size() <= 65536);
    }
    return split;
}

bool trimmed(const std::string& text) { return zelk::text::trim_unicode_white_space(text) == text; }

}  // namespace

ZELK_FUZZ_TARGET(input) {
    zelk::fuzz::InputReader reader(input.bytes);
    const std::size_t piece = 1 + reader.take<std::uint8_t>();
    const std::string_view bytes = reader.rest_text();

    const Split whole = split_in_pieces(bytes, bytes.size() + 1);
    const Split pieces = split_in_pieces(bytes, piece);
    ZELK_FUZZ_EXPECT(pieces.lines == whole.lines && pieces.dropped == whole.dropped);

    const auto first_feed = bytes.find('\n');
    const Split after_first = first_feed == std::string_view::npos ? Split{} : split_in_pieces(bytes.substr(first_feed + 1), bytes.size() + 1);
    const Split skipped = split_in_pieces(bytes, piece, true);
    ZELK_FUZZ_EXPECT(skipped.lines == after_first.lines && skipped.dropped == after_first.dropped);

    std::size_t feeds = 0;
    for (char c : bytes) feeds += c == '\n';
    ZELK_FUZZ_EXPECT(whole.lines.size() + whole.dropped == feeds);
    for (const std::string& line : whole.lines) {
        ZELK_FUZZ_EXPECT(line.size() <= 65536);
        ZELK_FUZZ_EXPECT(line.find('\n') == std::string::npos);
        const auto command = vesk::hle::parse_control_line(line);
        if (!command) continue;
        ZELK_FUZZ_EXPECT(!command->command.empty());
        ZELK_FUZZ_EXPECT(zelk::text::is_valid_utf8(command->id) && zelk::text::is_valid_utf8(command->command));
        ZELK_FUZZ_EXPECT(trimmed(command->id) && trimmed(command->command));
        const std::string readable = zelk::text::replace_invalid_utf8(line);
        ZELK_FUZZ_EXPECT(readable.find(command->command) != std::string::npos);
        ZELK_FUZZ_EXPECT(readable.find(command->id) != std::string::npos);
    }
}
