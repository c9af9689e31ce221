// The mod API v4 table that the host offers to every mod it loads: one
// static, read-only table for the life of the process.
#pragma once

#include "larp/mod_api.h"

namespace zelk::host::mods {

const LarpModApi* mod_api_table();

}  // namespace zelk::host::mods
