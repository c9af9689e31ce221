#include "gui/layout/runner_rows.h"

#include "gui/layout/colour.h"

namespace zelk::gui {

RunnerTag runner_tag(std::optional<RunnerKind> kind) {
    if (!kind) return {"UNKNOWN", palette::muted};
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

std::optional<std::string_view> runner_note(RunnerKind kind) {
    switch (kind) {
        case RunnerKind::LarpWithModApi:
            return "This larp loads mods only from the folder LARP_MODS names: start it from the Zelk launcher, which "
                   "sets it.";
        case RunnerKind::NoModLoader:
            return "This runner can't load mods, so Zelk can't run on it. Use LarpCity, VODKA or another runner from "
                   "the list in the README.";
        case RunnerKind::Jaxe: return "Zelk is installed; start Jaxe the way you always do.";
        case RunnerKind::ReVIctory:
            return "ReVIctory loads mods only when VICTORY_MODS=1 is set, and its own launcher clears it: start the "
                   "game from the Zelk launcher.";
        default: return std::nullopt;
    }
}

ButtonsEnabled buttons_enabled(bool idle, bool ready, std::optional<RunnerKind> chosen_kind) {
    const bool available = idle && ready;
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
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].kind && *rows[i].kind != RunnerKind::NoModLoader) return i;
    }
    return std::nullopt;
}

}  // namespace zelk::gui
