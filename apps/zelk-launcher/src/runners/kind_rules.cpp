/*
 * Decides a runner's kind by the strongest evidence first: a name that settles it, then larp.exe
 * and victory.exe, whose markers choose among variants, then markers alone for other names.
 * `name_decides_kind` and `recognise_kind` use the same lookup, so a caller that skips the scan
 * for such a name gets the same kind as one that scans.
 */
#include "runners/kind_rules.h"

#include "runners/runner_contract.h"
#include "zelk/text/path_text.h"
#include "zelk/text/utf.h"
#include "zelk/text/windows_path.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zelk {
namespace {

// Programs whose name alone decides their kind.
constexpr std::array<std::pair<AsciiNameView, RunnerKind>, 5> kinds_by_name = {{
    {runner_contract::jaxe_program.view(), RunnerKind::Jaxe},
    {runner_contract::vodka_program.view(), RunnerKind::Vodka},
    {runner_contract::minixs_program.view(), RunnerKind::MiniXS},
    {runner_contract::darner_program.view(), RunnerKind::Darner},
    {runner_contract::foxhound_program.view(), RunnerKind::Victory},
}};

bool is_named(std::string_view lowered_name, std::string_view program) {
    return text::equals_ignoring_ascii_case(lowered_name, program);
}

std::optional<RunnerKind> kind_by_name(std::string_view lowered_name) {
    for (const auto& [name, kind] : kinds_by_name)
        if (is_named(lowered_name, name.text)) return kind;
    return std::nullopt;
}

}  // namespace

std::string lowered_program_name(const std::filesystem::path& program) {
    // The conversion fails on invalid UTF-16 instead of replacing characters. The empty name that
    // results matches no runner.
    const auto name = text::strict_utf8_of_path(text::windows_file_name(program));
    return name ? text::lower_ascii(*name) : std::string();
}

bool is_runner_program_name(const std::filesystem::path& path) {
    const std::string name = lowered_program_name(path);
    return std::any_of(runner_contract::runner_program_names.begin(), runner_contract::runner_program_names.end(),
                       [&](const AsciiNameView& runner_name) { return name == text::lower_ascii(runner_name.text); });
}

bool name_decides_kind(std::string_view lowered_name) { return kind_by_name(lowered_name).has_value(); }

std::optional<RunnerKind> recognise_kind(std::string_view lowered_name, const std::optional<FoundMarkers>& markers) {
    if (const auto kind = kind_by_name(lowered_name)) return kind;

    // A program that was not scanned holds no marker.
    const FoundMarkers found = markers.value_or(FoundMarkers{});
    const auto has = [&](Marker marker) { return found.contains(marker); };
    const bool revictory = has(Marker::VictoryMods) && has(Marker::ReVIctoryName);

    if (is_named(lowered_name, runner_contract::larp_program.text())) {
        // Tests `markers`, not `found`, because a scan that lacked LarpNoMods differs from no scan
        // at all. Scanned without it, larp.exe is LarpWithModApi or NoModLoader; unscanned, it is
        // LarpCity.
        if (markers && !has(Marker::LarpNoMods))
            return has(Marker::LarpMods) ? RunnerKind::LarpWithModApi : RunnerKind::NoModLoader;
        return RunnerKind::LarpCity;
    }
    if (is_named(lowered_name, runner_contract::victory_program.text())) return revictory ? RunnerKind::ReVIctory : RunnerKind::Victory;

    // The first match wins, so the order matters: a renamed program holding both DarnerNoMods and
    // LarpNoMods is Darner. ReVIctory stands before Victory because its test is the narrower one.
    if (has(Marker::DarnerNoMods)) return RunnerKind::Darner;
    if (has(Marker::JaxeNoMods)) return RunnerKind::Jaxe;
    if (revictory) return RunnerKind::ReVIctory;
    if (has(Marker::VictoryDataDir) || has(Marker::VictoryHome)) return RunnerKind::Victory;
    if (has(Marker::LarpNoMods)) return has(Marker::LarpModsDir) ? RunnerKind::Vodka : RunnerKind::LarpCity;
    return std::nullopt;
}

}  // namespace zelk
