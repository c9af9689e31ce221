#include "vesk/gpu/frame_hooks.h"

namespace vesk::gpu {

// The swap-chain hooks and the drawing come with the overlay; until then the
// title presents unchanged and mods run without a picture of their panels.
void start_frame_hooks() {}

void start_overlay() {}

}  // namespace vesk::gpu
