#include "vesk/gpu/overlay_refresh.h"

namespace vesk::gpu {

// The drawing comes with the overlay; until then there is nothing to bring
// up to date.
void refresh_overlay() {}

}  // namespace vesk::gpu
