// The hooks on the title's script starts and game-mode content lookup.
#pragma once

#include "host/title_build_record.h"

#include <cstdint>

namespace zelk::host::world {

// Opens the title's script starts and its game mode's content to mods:
// mods' script-start callbacks decide whether a script starts, and the
// story's content is swapped for the bare content while a mod asks for it.
// Failures are warnings: mods then run without those two hooks.
void install_title_hooks(const TitleBuildRecord* record, std::uintptr_t image_base);

}  // namespace zelk::host::world
