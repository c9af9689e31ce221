#include "runtime/mods/mods_runtime.h"

namespace zelk::host::mods {

// Loading the mods and the script-update tick come with the mods runtime;
// until then the start-up ends installed with no mod running.
std::expected<void, std::string> start_mods_runtime(std::string_view, std::uintptr_t, const std::filesystem::path&) {
    return {};
}

}  // namespace zelk::host::mods
