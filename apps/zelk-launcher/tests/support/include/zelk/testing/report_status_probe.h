// The lines that report_status_probe reports, known to the test that reads
// them back. Every fourth line is longer than one write of standard output
// takes at a time, so lines of two threads would mix if they were not kept
// apart; the others are short, of varied length.
#pragma once

#include <cstddef>
#include <string>

namespace zelk::testing {

inline constexpr std::size_t probe_long_line_size = (1u << 20) + (1u << 18);

inline std::string probe_line(int thread, int line) {
    std::string text = "thread " + std::to_string(thread) + " line " + std::to_string(line) + " ";
    const std::size_t filler = line % 4 == 3 ? probe_long_line_size : 20 + static_cast<std::size_t>(line * 37 % 200);
    text.append(filler, static_cast<char>('a' + (thread * 7 + line) % 26));
    return text;
}

}  // namespace zelk::testing
