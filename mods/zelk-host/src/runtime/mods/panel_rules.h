// set_panel's checks: the rows a mod hands over, read and checked, become
// the panel the overlay stores. Needs no OS.
#pragma once

#include "larp/mod_api.h"
#include "vesk/gpu/overlay_content.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zelk::host::mods {

// The panel, or nothing when any argument, row or part is outside the
// limits (the panel then stays as it was).
std::optional<vesk::gpu::Panel> panel_from_rows(std::uint32_t panel, std::uint16_t columns, const LarpPanelRow* rows,
                                                std::uint32_t count);

// A mod's NUL-terminated text as valid UTF-8, cut to its first
// `characters` characters without reading further than that needs.
std::string mod_text(const char* text, std::size_t characters);

}  // namespace zelk::host::mods
