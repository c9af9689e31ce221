/*
 * Returns a log's lines without their first 28 characters; shorter lines stay whole, and a log
 * that cannot be opened gives none.
 */
#include "zelk/testing/host_log_text.h"

#include <fstream>

namespace zelk::testing {

std::vector<std::string> host_log_messages(const std::filesystem::path& log) {
    constexpr std::size_t time_width = 28;
    std::ifstream in(log);
    std::vector<std::string> messages;
    for (std::string line; std::getline(in, line);)
        messages.push_back(line.size() >= time_width ? line.substr(time_width) : line);
    return messages;
}

}  // namespace zelk::testing
