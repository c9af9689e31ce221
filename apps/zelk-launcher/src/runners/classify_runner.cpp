#include "runners/classify_runner.h"

#include "runners/classification_memo.h"
#include "runners/kind_rules.h"
#include "runners/program_markers.h"
#include "runners/runner_contract.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/utf.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

namespace zelk {
namespace {

// The file name with ASCII letters lowered; empty when there is none or it
// is not valid text.
std::string lowered_file_name(const std::filesystem::path& path) {
    if (!path.has_filename()) return {};
    const auto name = platform::strict_utf8_from_wide(path.filename().native());
    return name ? text::lower_ascii(*name) : std::string();
}

ClassificationMemo::Result classify_without_memo(const std::filesystem::path& exe) {
    const std::string name = lowered_file_name(exe);
    const std::optional<FoundMarkers> markers = name_decides_kind(name) ? std::nullopt : read_program_markers(exe);
    if (const auto kind = recognise_kind(name, markers)) return *kind;
    return std::unexpected(fmt::format(
        "{} isn't a runner Zelk knows, and it doesn't say which mods folders it reads. Pick the runner's own "
        "program (larp.exe, vodka.exe, victory.exe...).",
        platform::display_path(exe)));
}

// Never destroyed: detached workers may still classify while the process
// ends.
ClassificationMemo& process_memo() {
    static ClassificationMemo* const memo = new ClassificationMemo;
    return *memo;
}

}  // namespace

std::expected<RunnerKind, std::string> classify_runner(const std::filesystem::path& exe) {
    return process_memo().find_or_classify(exe, classify_without_memo);
}

bool is_runner_program_name(const std::filesystem::path& path) {
    const std::string name = lowered_file_name(path);
    return std::any_of(runner_contract::runner_program_names.begin(), runner_contract::runner_program_names.end(),
                       [&](const AsciiNameView& runner_name) { return name == text::lower_ascii(runner_name.text); });
}

std::vector<ClassifiedCandidate> classify_candidates(const std::vector<RunnerCandidate>& candidates) {
    std::vector<ClassifiedCandidate> classified;
    classified.reserve(candidates.size());
    for (const RunnerCandidate& candidate : candidates)
        classified.push_back(ClassifiedCandidate{candidate, classify_runner(candidate.exe)});
    return classified;
}

}  // namespace zelk
