// The host log as tests read it: each line's text after its time stamp.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zelk::testing {

// Each line of the log without its time (27 characters and a space); none
// when the file is missing.
std::vector<std::string> host_log_messages(const std::filesystem::path& log);

}  // namespace zelk::testing
