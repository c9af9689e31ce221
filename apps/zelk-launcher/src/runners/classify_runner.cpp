/*
 * Turns a program's path into a runner kind or a message for the user, through one memo shared by
 * the whole process. On a miss the name is tried first, the file is read only if the name leaves
 * the kind open, and the kind rules then judge both.
 */
#include "runners/classify_runner.h"

#include "runners/classification_memo.h"
#include "runners/kind_rules.h"
#include "runners/program_markers.h"
#include "zelk/text/path_text.h"

#include <fmt/format.h>

#include <string_view>

namespace zelk {
namespace {

ClassificationMemo::Result classify_without_memo(const std::filesystem::path& exe) {
    const std::string name = lowered_program_name(exe);
    const std::optional<FoundMarkers> markers = name_decides_kind(name) ? std::nullopt : read_program_markers(exe);
    if (const auto kind = recognise_kind(name, markers)) return *kind;
    return std::unexpected(fmt::format(
        "{} isn't a runner Zelk knows, and it doesn't say which mods folders it reads. Pick the runner's own "
        "program (larp.exe, vodka.exe, victory.exe...).",
        text::utf8_of_path(exe)));
}

// Never destroyed: detached workers may still classify while the process
// ends.
ClassificationMemo& process_memo() {
    // The language makes this first initialisation happen once, even when several threads arrive
    // together.
    static ClassificationMemo* const memo = new ClassificationMemo;
    return *memo;
}

}  // namespace

std::expected<RunnerKind, std::string> classify_runner(const std::filesystem::path& exe) {
    return process_memo().find_or_classify(exe, classify_without_memo);
}

// The result has one entry for each candidate, in the same order; a failure stays in its own entry
// and doesn't stop the rest.
std::vector<ClassifiedCandidate> classify_candidates(const std::vector<RunnerCandidate>& candidates) {
    std::vector<ClassifiedCandidate> classified;
    classified.reserve(candidates.size());
    for (const RunnerCandidate& candidate : candidates)
        classified.push_back(ClassifiedCandidate{candidate, classify_runner(candidate.exe)});
    return classified;
}

}  // namespace zelk
