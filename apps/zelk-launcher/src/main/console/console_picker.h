// The console's two questions: which runner the user plays with, and which
// file when a path is needed. Each reads one line of standard input; a
// wrong answer is an error, with no second chance.
#pragma once

#include "runners/runner_records.h"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

// The numbered list of candidates, then the answer: a listed program, or
// for 0 (or an empty list) a pasted path.
std::expected<std::filesystem::path, std::string> pick_runner_in_console(
    const std::vector<RunnerCandidate>& candidates);

// "{label}: ", then an absolute path; the file is not checked here.
std::expected<std::filesystem::path, std::string> prompt_absolute_path(std::string_view label);

}  // namespace zelk
