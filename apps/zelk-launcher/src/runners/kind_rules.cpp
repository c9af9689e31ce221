#include "runners/kind_rules.h"

#include <array>
#include <utility>

namespace zelk {
namespace {

constexpr std::array<std::pair<std::string_view, RunnerKind>, 5> kinds_by_name = {{
    {"jaxe.exe", RunnerKind::Jaxe},
    {"vodka.exe", RunnerKind::Vodka},
    {"minixs.exe", RunnerKind::MiniXS},
    {"darner.exe", RunnerKind::Darner},
    {"foxhound.exe", RunnerKind::Victory},
}};

std::optional<RunnerKind> kind_by_name(std::string_view lowered_name) {
    for (const auto& [name, kind] : kinds_by_name)
        if (name == lowered_name) return kind;
    return std::nullopt;
}

}  // namespace

bool name_decides_kind(std::string_view lowered_name) { return kind_by_name(lowered_name).has_value(); }

std::optional<RunnerKind> recognise_kind(std::string_view lowered_name, const std::optional<FoundMarkers>& markers) {
    if (const auto kind = kind_by_name(lowered_name)) return kind;

    // A program that was not scanned holds no marker.
    const FoundMarkers found = markers.value_or(FoundMarkers{});
    const auto has = [&](Marker marker) { return found.contains(marker); };
    const bool revictory = has(Marker::VictoryMods) && has(Marker::ReVIctoryName);

    if (lowered_name == "larp.exe") {
        if (markers && !has(Marker::LarpNoMods))
            return has(Marker::LarpMods) ? RunnerKind::LarpWithModApi : RunnerKind::NoModLoader;
        return RunnerKind::LarpCity;
    }
    if (lowered_name == "victory.exe") return revictory ? RunnerKind::ReVIctory : RunnerKind::Victory;

    if (has(Marker::DarnerNoMods)) return RunnerKind::Darner;
    if (has(Marker::JaxeNoMods)) return RunnerKind::Jaxe;
    if (revictory) return RunnerKind::ReVIctory;
    if (has(Marker::VictoryDataDir) || has(Marker::VictoryHome)) return RunnerKind::Victory;
    if (has(Marker::LarpNoMods)) return has(Marker::LarpModsDir) ? RunnerKind::Vodka : RunnerKind::LarpCity;
    return std::nullopt;
}

}  // namespace zelk
