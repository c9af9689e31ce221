// The mods runtime: loads zelk.dll and the other mods, and runs them from
// the title's script update.
#pragma once

#include "runtime/mods/mod_loading.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zelk::host::mods {

// Called once the title's image is ready; an error ends the start-up.
std::expected<void, std::string> start_mods_runtime(std::string_view title_blake3, std::uintptr_t image_base,
                                                    const std::filesystem::path& title_path);

struct RuntimeSettings {
    ModFolders folders;
    bool watch = true;  // LARP_MODS_WATCH is not "0"
};
// Null until the start has reached the mods.
const RuntimeSettings* runtime_settings();
// Whether the start has loaded the mods it found (the watch waits for it).
bool mods_loaded();

}  // namespace zelk::host::mods
