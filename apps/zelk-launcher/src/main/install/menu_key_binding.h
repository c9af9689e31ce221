// Runners of the Neo layout keep per-user key bindings for mods; Zelk gets
// its own on first use (the menu on Home, the console on F8), and bindings
// that exist are never changed.
#pragma once

#include "runners/runner_records.h"

#include <expected>
#include <string>
#include <string_view>

namespace zelk {

inline constexpr std::string_view initial_key_bindings = "menu=HOME\nconsole=F8\n";

// For a Neo runner, creates local_app_data\larp/mods-data/zelk/keys.txt with
// the initial bindings unless it exists, and reports that existing bindings
// are kept. The file is either absent or whole: it is written beside its
// place first and moved there only if nothing of its name exists. Other
// runners: nothing happens.
std::expected<void, std::string> prepare_menu_key_binding(const ResolvedRunner& runner);

}  // namespace zelk
