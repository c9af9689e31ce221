// Reloading mods: the watch's changes (changed, gone and new files) and the
// console's reload.
#pragma once

#include "runtime/mods/command_answers.h"
#include "runtime/mods/mod_loading.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::host::mods {

// Start step 6: every scanned file, in scan order; how many loaded.
std::size_t load_scanned_mods(const ModFolders& folders);

// What a look of the watch found, made so: mods whose file is gone are
// unloaded (only after a complete scan), those whose file changed and
// settled are reloaded, new files are loaded. The result lines, for the
// log. A file that failed to load is tried again only once it changes.
// Nothing while the start or the console loads mods: the watch looks again
// later.
std::optional<std::vector<std::string>> apply_scan(const ModScan& scan, const ModFolders& folders);

// The console's reload: every mod, or the one of that name.
CommandAnswer reload_all_mods(const ModFolders& folders);
CommandAnswer reload_mod_named(std::string_view name, const ModFolders& folders);

}  // namespace zelk::host::mods
