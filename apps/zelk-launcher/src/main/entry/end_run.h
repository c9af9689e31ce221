#pragma once

#include <expected>
#include <string>

namespace zelk {

// The one place where a console run ends: 0 on success; on failure the line
// "Zelk Launcher: {}" on standard error (a message of several lines joined
// into one, with a space where each line ended) and 1.
int end_run(const std::expected<void, std::string>& outcome);

}  // namespace zelk
