/*
 * Works out what the status panel shows for the selected row. refresh_status computes the status
 * anew and replaces it whole, so it has to run after a change to the runners, the selection, the
 * game or the installed files. reselect_after_scan settles the selection first and refreshes last,
 * because the status depends on it.
 */
#include "gui/window_status.h"

#include "gui/layout/runner_rows.h"
#include "main/files/safe_files.h"
#include "main/install/install_state.h"
#include "runners/resolve_runner.h"

#include "runners/runner_contract.h"
#include "zelk/platform/file_kind.h"

namespace zelk::gui {
namespace {

// What the install state file beside zelk.dll records; a state that cannot
// be read or is not one records nothing.
std::optional<std::uint32_t> recorded_build(const std::filesystem::path& mods_folder) {
    auto bytes = read_limited(mods_folder / install_state_file_name, json_file_limit);
    if (!bytes) return std::nullopt;
    const auto state = read_install_state(*bytes);
    if (!state) return std::nullopt;
    return state->build;
}

}  // namespace

void refresh_status(LauncherWindow& window) {
    if (chosen_row(window) == nullptr) {
        window.status = NotResolved{};
        return;
    }
    auto resolved = resolve_runner(choice_of(window), window.americas, window.local_app_data, candidates_of(window));
    if (!resolved) {
        window.status = ResolveFailed{resolved.error()};
        return;
    }
    Ready ready{
        .game_exe = resolved->game_exe,
        .host_folder = resolved->host_folder,
        .older_copies = resolved->older_copies.size(),
        // A file test that fails counts as absent: "not yet".
        .installed = platform::is_existing_regular_file(resolved->host_folder / runner_contract::host_module.wide()) &&
                     platform::is_existing_regular_file(resolved->mods_folder / runner_contract::client_module.wide()),
    };
    if (auto note = runner_note(resolved->kind)) ready.note = std::string(*note);
    // Read only when both modules are there, since the state file can outlast them.
    if (ready.installed) ready.installed_build = recorded_build(resolved->mods_folder);
    window.status = std::move(ready);
}

void reselect_after_scan(LauncherWindow& window) {
    std::vector<RowFacts> rows;
    rows.reserve(window.runners.size());
    for (const ClassifiedCandidate& row : window.runners) {
        // A runner that could not be classified keeps its place with no kind: the chosen position
        // is used as an index into window.runners, so the lists must line up.
        rows.push_back({row.candidate.exe, row.kind_or_error ? std::optional(*row.kind_or_error) : std::nullopt});
    }
    const auto chosen = row_to_choose(rows, window.profile.larp);
    window.selection_is_listed = chosen.has_value();
    // Without a choice the 0 is only a filler; selection_is_listed is false then.
    window.selected_index = chosen.value_or(0);
    window.scroll_to_chosen = chosen.has_value();
    refresh_status(window);
}

}  // namespace zelk::gui
