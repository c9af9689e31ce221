// The tick: what runs at each of the title's script updates, once the
// title's own update has run.
#pragma once

#include "host/title_build_record.h"

#include <cstdint>
#include <expected>
#include <string>

namespace zelk::host::mods {

// Start step 4: the title's script update detoured, so that each call runs
// the title's own and then a tick.
std::expected<void, std::string> hook_script_update(const TitleBuildRecord& record, std::uintptr_t image_base);

// Steps 2 to 8 of a tick: the counter, the input snapshot, the queued
// commands, every 30 ticks the watch's reload, the mods' tick callbacks
// and the overlay. Nothing escapes it into the title.
void run_tick() noexcept;

}  // namespace zelk::host::mods
