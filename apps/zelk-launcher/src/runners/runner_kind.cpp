#include "runners/runner_kind.h"

#include "runners/runner_contract.h"

#include <array>

namespace zelk {
namespace {

struct KindTexts {
    std::string_view display_name;
    std::string_view id;
    std::optional<std::string_view> advice;
    std::span<const EnvironmentSetting> variables_set;
    std::span<const std::wstring_view> variables_removed;
};

using namespace runner_contract;

constexpr EnvironmentSetting larp_mods_on[] = {{larp_no_mods_variable.wide(), L"0"}};
constexpr EnvironmentSetting victory_mods_on[] = {{victory_mods_variable.wide(), L"1"}};
constexpr std::wstring_view darner_switch[] = {darner_no_mods_variable.wide()};
constexpr std::wstring_view jaxe_switch[] = {jaxe_no_mods_variable.wide()};
constexpr std::wstring_view victory_switch[] = {victory_no_mods_variable.wide()};

// Indexed by the kind's value.
constexpr std::array<KindTexts, 9> kinds = {{
    {"LarpCity / larp", "larp", std::nullopt, larp_mods_on, {}},
    {"larp with the Zelk mod API", "larp",
     "This larp loads mods only from the folder LARP_MODS names: start it from the Zelk launcher, which sets it.",
     larp_mods_on, {}},
    {"a larp build without a mod loader (CNF Larp, Gimzzy)", "noloader",
     "This runner can't load mods, so Zelk can't run on it. Use LarpCity, VODKA or another runner from the list "
     "in the README.",
     {}, {}},
    {"VODKA", "vodka", std::nullopt, larp_mods_on, {}},
    {"MiniXS", "minixs", std::nullopt, larp_mods_on, {}},
    {"Darner", "darner", std::nullopt, {}, darner_switch},
    {"Jaxe", "jaxe", "Zelk is installed; start Jaxe the way you always do.", {}, jaxe_switch},
    {"ReVIctory", "revictory",
     "ReVIctory loads mods only when VICTORY_MODS=1 is set, and its own launcher clears it: start the game from "
     "the Zelk launcher.",
     victory_mods_on, victory_switch},
    {"OceanDrive / kilo-nvidia / FoxHound", "victory", std::nullopt, {}, victory_switch},
}};

// A value outside the nine (a corrupt byte) has no texts rather than
// reading past the table.
const KindTexts& texts_of(RunnerKind kind) {
    static constexpr KindTexts none{};
    const auto index = static_cast<std::size_t>(kind);
    return index < kinds.size() ? kinds[index] : none;
}

}  // namespace

std::string_view kind_display_name(RunnerKind kind) { return texts_of(kind).display_name; }
std::string_view kind_id(RunnerKind kind) { return texts_of(kind).id; }
std::optional<std::string_view> kind_advice(RunnerKind kind) { return texts_of(kind).advice; }
std::span<const EnvironmentSetting> kind_variables_set(RunnerKind kind) { return texts_of(kind).variables_set; }
std::span<const std::wstring_view> kind_variables_removed(RunnerKind kind) { return texts_of(kind).variables_removed; }

}  // namespace zelk
