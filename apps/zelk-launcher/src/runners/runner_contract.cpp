#include "runners/runner_contract.h"

namespace zelk {
namespace {

using namespace runner_contract;

constexpr std::string_view larp_mods_variables[] = {larp_mods_variable.text(), larp_mods_dir_variable.text()};
constexpr std::string_view vodka_mods_variables[] = {larp_mods_dir_variable.text()};

}  // namespace

StartArguments start_arguments_of(RunnerKind kind) {
    if (kind == RunnerKind::MiniXS) return {play_verb.text(), false};
    return {run_verb.text(), true};
}

bool launcher_starts(RunnerKind kind) { return kind != RunnerKind::NoModLoader && kind != RunnerKind::Jaxe; }

std::span<const std::string_view> mods_folder_variables(RunnerKind kind) {
    switch (kind) {
        case RunnerKind::LarpCity:
        case RunnerKind::LarpWithModApi: return larp_mods_variables;
        case RunnerKind::Vodka: return vodka_mods_variables;
        default: return {};
    }
}

}  // namespace zelk
