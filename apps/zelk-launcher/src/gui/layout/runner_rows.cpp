/*
 * Turns a runner's kind into its row's tag, its note and the buttons it permits, and picks the row
 * to select after a scan. The functions share no state and answer from their arguments alone. A
 * missing kind is a case of its own: it gets a muted tag, disables PLAY and is chosen only when
 * its program is the remembered one.
 */
#include "gui/layout/runner_rows.h"

#include "gui/layout/colour.h"

namespace zelk::gui {

RunnerTag runner_tag(std::optional<RunnerKind> kind) {
    if (!kind) return {"UNKNOWN", palette::muted};
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a kind is added; without a case of its own it would read READY.
    switch (*kind) {
        case RunnerKind::LarpWithModApi: return {"PLAY FROM HERE", palette::amber};
        case RunnerKind::NoModLoader: return {"CAN'T LOAD MODS", palette::error_red};
        case RunnerKind::Jaxe: return {"INSTALL ONLY", palette::amber};
        case RunnerKind::ReVIctory: return {"PLAY FROM HERE", palette::amber};
        case RunnerKind::LarpCity:
        case RunnerKind::Vodka:
        case RunnerKind::MiniXS:
        case RunnerKind::Darner:
        case RunnerKind::Victory: break;
    }
    return {"READY", palette::ok_green};
}

// The note is the kind's own advice, the same sentence the console prints.
std::optional<std::string_view> runner_note(RunnerKind kind) { return kind_advice(kind); }

ButtonsEnabled buttons_enabled(bool idle, bool ready, std::optional<RunnerKind> chosen_kind) {
    const bool available = idle && ready;
    // A missing kind fails the first operand, which also guards the dereferences after it.
    const bool playable =
        chosen_kind && *chosen_kind != RunnerKind::NoModLoader && *chosen_kind != RunnerKind::Jaxe;
    return {available && playable, available, available};
}

std::optional<std::size_t> row_to_choose(const std::vector<RowFacts>& rows,
                                         const std::optional<std::filesystem::path>& remembered) {
    if (remembered) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].exe == *remembered) return i;
        }
    }
    // Also reached when the remembered program is not in the list. Jaxe counts as usable here
    // although PLAY stays disabled for it.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].kind && *rows[i].kind != RunnerKind::NoModLoader) return i;
    }
    return std::nullopt;
}

}  // namespace zelk::gui
