// The hooks on the title's DXGI swap chains that draw the overlay into each
// presented frame, and the overlay's start.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vesk::gpu {

// Hooks the swap-chain creation of a DXGI factory, so that every swap chain
// the title makes presents with the overlay, and the presents of the kinds
// of swap chain the title made before, on a thread of its own (it returns
// at once). Needs no title constants; the hooks stay for the life of the
// process.
void start_frame_hooks();

// Starts drawing the overlay's panels and notices (and the typing hook on
// the game's window).
void start_overlay();

// Notices of the host's own, one notice each (wrapped to the frame's width
// like any), shown from the first frame the overlay is drawn into, for
// `time` from that frame: the host's start-up may end before the title
// shows anything.
void notify_from_next_frame(std::vector<std::string> rows, std::chrono::steady_clock::duration time);

}  // namespace vesk::gpu
