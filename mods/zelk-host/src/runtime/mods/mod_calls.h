// Calling into mods: each call with its mod as the current mod, from lists
// copied out of the registry, so that the registry lock is never held while
// a mod runs and a callback may call any entry of the API.
//
// Every call runs in the fault guard (unless LARP_MODS_GUARD=0): a fault or
// any structured exception that the mod does not handle itself stops that
// mod (its callbacks are no longer called, its panels and notices go, one
// ERROR line names the mod, the callback and the fault) and the game goes
// on. A C++ exception a callback throws is caught at that callback and
// logged once per mod and kind of callback; the mod goes on, as do the
// other callbacks.
#pragma once

#include "larp/mod_api.h"
#include "runtime/mods/mod_registry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::host::mods {

enum class ModCallKind : std::uint8_t { entry, tick, command, script_start, unload };

// At the runtime's start: mod calls run guarded unless LARP_MODS_GUARD is
// exactly "0" (for mod authors, whose debugger then sees the fault as
// usual), which is logged once.
void configure_mod_calls();

// False when the entry faulted: the mod is not kept (its record is gone,
// its DLL stays loaded, for its code may still run), and the ERROR line
// says why.
bool call_mod_main(std::uint32_t mod_id, LarpModMain entry, const LarpModApi* api);
// Every tick callback of every mod that runs: mods in load order, each
// mod's in registration order.
void run_tick_callbacks();

struct ModCommandResult {
    std::vector<std::string> lines;      // given to reply
    std::optional<std::string> failure;  // it threw, faulted, or its mod is stopped
};
// The command's answer, or nothing when no mod registered this
// (lower-cased) word.
std::optional<ModCommandResult> run_mod_command(std::string_view word, std::string_view arguments);
// Whether no script-start callback refused (each one is called; one that
// throws or faults gives no answer).
bool run_script_start_callbacks(std::uint32_t script_hash);
// The unload callbacks of a record already taken out of the registry; none
// for a stopped mod. False when the mod was stopped or one of them faulted:
// then its DLL must stay loaded (keep_loaded), for its code may still run.
bool run_unload_callbacks(const ModRecord& record);
// Holds a stopped mod's DLL for the rest of the process.
void keep_loaded(ModModule module);

// While a command runs on this thread, the lines given to reply; null
// outside a command.
std::vector<std::string>* command_reply_lines();

}  // namespace zelk::host::mods
