#include "runtime/world/title_world.h"

#include <atomic>

namespace zelk::host::world {

namespace detail {
TitleWorld world_values;
std::atomic<bool> world_known{false};
}  // namespace detail

void set_title_world(const TitleWorld& world) {
    detail::world_values = world;
    detail::world_known.store(true, std::memory_order_release);
}

std::optional<TitleWorld> title_world() {
    if (const TitleWorld* world = known_title_world()) return *world;
    return std::nullopt;
}

}  // namespace zelk::host::world
