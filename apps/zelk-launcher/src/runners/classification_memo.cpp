/*
 * Searches the stored answers in order under one lock and, on a miss, runs the classifier and
 * appends what it returns, value or error.
 */
#include "runners/classification_memo.h"

namespace zelk {

ClassificationMemo::Result ClassificationMemo::find_or_classify(const std::filesystem::path& exe,
                                                                const Classifier& classify) {
    const std::lock_guard guard(lock_);
    for (const auto& [path, answer] : answers_)
        if (path == exe) return answer;
    Result answer = classify(exe);
    answers_.emplace_back(exe, answer);
    return answer;
}

}  // namespace zelk
