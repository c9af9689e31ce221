// The watch's looks at the mods folders, on a thread of their own: listing
// a folder costs a Windows program most of a millisecond (and a network
// folder may take far longer), which the title's thread must never wait
// for. The tick asks for a look every 30 ticks and makes what it found so
// at the next tick after the look is done.
#pragma once

#include "runtime/mods/mod_loading.h"

#include <optional>

namespace zelk::host::mods {

// Starts the thread, for the life of the process.
void start_mod_watch();
// Asks for a look at these folders; nothing while one is under way.
void ask_for_a_look(const ModFolders& folders);
// The look made since it was asked for, once; cheap while there is none.
std::optional<ModScan> take_finished_look();

}  // namespace zelk::host::mods
