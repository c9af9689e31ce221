// The overlay's part of each tick.
#pragma once

namespace vesk::gpu {

// Tick step 8: brings the overlay's notices and panels up to date after the
// mods' callbacks have run.
void refresh_overlay();

}  // namespace vesk::gpu
