#include "main/console/console_picker.h"

#include "main/console/console_answers.h"
#include "main/entry/report_status.h"
#include "main/entry/standard_streams.h"
#include "runners/classify_runner.h"
#include "runners/runner_paths.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/path_text.h"

#include <fmt/format.h>

namespace zelk {
namespace {

constexpr std::string_view runner_program_label =
    "Runner program (larp.exe, vodka.exe, victory.exe, MiniXS.exe, darner.exe...)";
constexpr std::string_view not_in_the_list = "That isn't a number from the list.";

// The question stays on the line the answer is typed on. Nothing stands for
// an answer too long to be one.
std::expected<std::optional<std::string>, std::string> ask(std::string_view question) {
    if (auto written = write_standard_output(question); !written) return std::unexpected(std::move(written.error()));
    return read_standard_input_line();
}

}  // namespace

std::expected<std::filesystem::path, std::string> prompt_absolute_path(std::string_view label) {
    auto answer = ask(fmt::format("{}: ", label));
    if (!answer) return std::unexpected(std::move(answer.error()));
    constexpr std::string_view not_absolute = "An absolute file path is required.";
    if (!*answer) return std::unexpected(std::string(not_absolute));
    std::filesystem::path path = text::path_from_utf8(path_text_in(**answer));
    if (!counts_as_absolute(path)) return std::unexpected(std::string(not_absolute));
    return path;
}

std::expected<std::filesystem::path, std::string> pick_runner_in_console(
    const std::vector<RunnerCandidate>& candidates) {
    if (candidates.empty()) return prompt_absolute_path(runner_program_label);

    report_status("Runners found on this PC:");
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        const RunnerCandidate& candidate = candidates[index];
        const auto kind = classify_runner(candidate.exe);
        report_status(fmt::format("  {}. {} ({}, from {})", index + 1, text::utf8_of_path(candidate.exe),
                                  kind ? kind_display_name(*kind) : std::string_view("unknown"), candidate.found_by));
    }
    auto answer = ask("Type the number of the runner you play with, or 0 to paste another: ");
    if (!answer) return std::unexpected(std::move(answer.error()));
    if (!*answer) return std::unexpected(std::string(not_in_the_list));
    const std::optional<std::uint64_t> number = list_number_in(**answer);
    if (!number) return std::unexpected(std::string(not_in_the_list));
    if (*number == 0) return prompt_absolute_path(runner_program_label);
    if (*number > candidates.size()) return std::unexpected(std::string(not_in_the_list));
    return candidates[*number - 1].exe;
}

}  // namespace zelk
