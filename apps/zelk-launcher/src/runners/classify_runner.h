// Recognising a runner program's kind by its file name and marker texts.
#pragma once

#include "runners/runner_records.h"

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace zelk {

// Classified at most once per process: later calls answer from the memo,
// even if the file has changed since.
std::expected<RunnerKind, std::string> classify_runner(const std::filesystem::path& exe);

std::vector<ClassifiedCandidate> classify_candidates(const std::vector<RunnerCandidate>& candidates);

}  // namespace zelk
