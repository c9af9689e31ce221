// The running title as the host reaches into it: its image base, its build
// record and its TLS slot, known once the start-up found its image.
#pragma once

#include "host/title_build_record.h"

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

}  // namespace zelk::host::world
