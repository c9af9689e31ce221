#include "runtime/world/title_world.h"

#include <atomic>

namespace zelk::host::world {
namespace {

TitleWorld world_values;
std::atomic<bool> world_known{false};

}  // namespace

void set_title_world(const TitleWorld& world) {
    world_values = world;
    world_known.store(true, std::memory_order_release);
}

std::optional<TitleWorld> title_world() {
    if (!world_known.load(std::memory_order_acquire)) return std::nullopt;
    return world_values;
}

}  // namespace zelk::host::world
