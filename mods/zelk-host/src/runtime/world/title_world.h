// The running title as the host reaches into it: its image base, its build
// record and its TLS slot, known once the start-up found its image.
#pragma once

#include "host/title_build_record.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace zelk::host::world {

struct TitleWorld {
    std::uintptr_t image_base = 0;
    const TitleBuildRecord* record = nullptr;
    std::uint32_t tls_index = 0;
};

// Set once, before the natives and the console can reach the title.
void set_title_world(const TitleWorld& world);
// Nothing until then.
std::optional<TitleWorld> title_world();
namespace detail {
extern TitleWorld world_values;
extern std::atomic<bool> world_known;
}  // namespace detail

// The same without a copy, for what runs per native call; null until then.
inline const TitleWorld* known_title_world() {
    return detail::world_known.load(std::memory_order_acquire) ? &detail::world_values : nullptr;
}

}  // namespace zelk::host::world
