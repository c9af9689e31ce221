// The mod API v4 table that the host offers to every mod it loads: one
// static, read-only table for the life of the process.
#pragma once

#include "larp/mod_api.h"

#include <cstdint>

namespace zelk::host::mods {

const LarpModApi* mod_api_table();

// Empties the overlay panels that this mod set last (from its larp_mod_main
// or a callback), for a mod that is stopped.
void clear_panels_set_by(std::uint32_t mod_id);

}  // namespace zelk::host::mods
