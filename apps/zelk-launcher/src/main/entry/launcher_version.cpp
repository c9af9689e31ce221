#include "main/entry/launcher_version.h"

#include <fmt/format.h>

namespace zelk {

// ZELK_LAUNCHER_VERSION comes from the build (this file's own definition).
std::string_view launcher_version() { return ZELK_LAUNCHER_VERSION; }

std::string launcher_version_line() { return fmt::format("Zelk Launcher {}", launcher_version()); }

}  // namespace zelk
