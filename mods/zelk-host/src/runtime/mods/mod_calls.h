// Calling into mods: each call with its mod as the current mod, from lists
// copied out of the registry, so that the registry lock is never held while
// a mod runs and a callback may call any entry of the API.
#pragma once

#include "larp/mod_api.h"
#include "runtime/mods/mod_registry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::host::mods {

void call_mod_main(std::uint32_t mod_id, LarpModMain entry, const LarpModApi* api);
// Every tick callback of every mod: mods in load order, each mod's in
// registration order.
void run_tick_callbacks();
// The lines the command's mod gave to reply, or nothing when no mod
// registered this (lower-cased) word.
std::optional<std::vector<std::string>> run_mod_command(std::string_view word, std::string_view arguments);
// Whether every script-start callback agreed (each one is called).
bool run_script_start_callbacks(std::uint32_t script_hash);
// The unload callbacks of a record already taken out of the registry.
void run_unload_callbacks(const ModRecord& record);

// While a command runs on this thread, the lines given to reply; null
// outside a command.
std::vector<std::string>* command_reply_lines();

}  // namespace zelk::host::mods
