// The hooks on the title's DXGI swap chains that draw the overlay into each
// presented frame, and the overlay's start.
#pragma once

namespace vesk::gpu {

// Hooks the swap-chain creation of a DXGI factory, so that every swap chain
// the title makes presents with the overlay, on a thread of its own (it
// returns at once). Needs no title constants; the hooks stay for the life
// of the process.
void start_frame_hooks();

// Starts drawing the overlay's panels and notices (and the typing hook on
// the game's window).
void start_overlay();

}  // namespace vesk::gpu
