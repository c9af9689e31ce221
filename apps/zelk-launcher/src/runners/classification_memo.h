// The answers of earlier classifications, so a program is read at most once
// per process run.
#pragma once

#include "runners/runner_kind.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zelk {

class ClassificationMemo {
public:
    using Result = std::expected<RunnerKind, std::string>;
    using Classifier = std::function<Result(const std::filesystem::path&)>;

    // The stored answer for `exe`, or `classify(exe)`, stored first. Paths
    // match component by component, letter case significant. The lock is held
    // throughout, so classifications run one at a time. When `classify`
    // throws, nothing is stored, the lock is released and the exception goes
    // on to the caller: the memo stays usable for every other thread.
    Result find_or_classify(const std::filesystem::path& exe, const Classifier& classify);

private:
    std::mutex lock_;
    std::vector<std::pair<std::filesystem::path, Result>> answers_;  // never shrunk
};

}  // namespace zelk
