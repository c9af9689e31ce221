#include "runners/runner_contract.h"
#include "runners/runner_report.h"
#include "zelk/text/path_text.h"

#include <fmt/format.h>

namespace zelk {
namespace {

std::string shown_or_runners_own(const std::optional<std::filesystem::path>& folder) {
    return folder ? text::utf8_of_path(*folder) : std::string("the runner's own");
}

}  // namespace

std::vector<std::string> runner_report_lines(const ResolvedRunner& runner) {
    std::vector<std::string> lines;
    if (runner.installed_version)
        lines.push_back(
            fmt::format("Americas runner: {} ({})", runner.installed_version->id, runner.installed_version->version));
    lines.push_back(fmt::format("Runner: {} ({})\nGame: {}\nMods: {}\nSave data: {}\nShader cache: {}",
                                text::utf8_of_path(runner.exe), kind_display_name(runner.kind),
                                text::utf8_of_path(runner.game_exe), text::utf8_of_path(runner.mods_folder),
                                shown_or_runners_own(runner.data_folder), shown_or_runners_own(runner.cache_folder)));
    lines.push_back(fmt::format("Host: {}", text::utf8_of_path(runner.host_folder / runner_contract::host_module.wide())));
    for (const auto& copy : runner.older_copies)
        lines.push_back(
            fmt::format("Older copy, not loaded by this runner (an earlier folder wins): {}", text::utf8_of_path(copy)));
    if (const auto advice = kind_advice(runner.kind)) lines.emplace_back(*advice);
    return lines;
}

}  // namespace zelk
