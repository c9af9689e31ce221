// What the runner list shows per kind and the rules that decide which row is
// chosen after a scan and which big buttons may be pressed.
#pragma once

#include "gui/layout/shapes.h"
#include "runners/runner_kind.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace zelk::gui {

inline constexpr std::string_view unknown_runner_label = "Unknown runner";

struct RunnerTag {
    std::string_view text;
    Rgba colour;
    bool operator==(const RunnerTag&) const = default;
};
// The pill of a row; nothing stands for a program whose kind is unknown.
RunnerTag runner_tag(std::optional<RunnerKind> kind);
// The note shown under the status of a ready runner, if its kind has one.
std::optional<std::string_view> runner_note(RunnerKind kind);

struct ButtonsEnabled {
    bool play = false;
    bool install_only = false;
    bool mods_folder = false;
    bool operator==(const ButtonsEnabled&) const = default;
};
// `chosen_kind` is the chosen row's kind; nothing when no row is chosen or
// its program is unknown.
ButtonsEnabled buttons_enabled(bool idle, bool ready, std::optional<RunnerKind> chosen_kind);

// What the reselection rule needs to know of a row.
struct RowFacts {
    std::filesystem::path exe;
    std::optional<RunnerKind> kind;
};
// After a scan: the first row holding the remembered program (paths compared
// component by component, letter case counting); otherwise the first row of
// a kind other than "a larp build without a mod loader"; otherwise none.
std::optional<std::size_t> row_to_choose(const std::vector<RowFacts>& rows,
                                         const std::optional<std::filesystem::path>& remembered);

}  // namespace zelk::gui
