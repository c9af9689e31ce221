#include "runtime/world/natives.h"

namespace zelk::host::world {

// The natives table is built with the title hooks; until then it is not
// ready, so nothing is found and every call is refused.
bool has_native(std::uint64_t) { return false; }

std::uint64_t invoke_native(std::uint64_t, const std::uint64_t*, std::uint32_t, std::uint64_t*) { return 0; }

}  // namespace zelk::host::world
