// Reloading mods: on the tick's watch (changed, gone and new files), and by
// the console's reload.
#pragma once

#include "runtime/mods/command_answers.h"
#include "runtime/mods/mod_loading.h"

#include <string>
#include <optional>
#include <string_view>
#include <vector>

namespace zelk::host::mods {

// Start step 6: every scanned file, in scan order; how many loaded.
std::size_t load_scanned_mods(const ModFolders& folders);

// The watch: unloads mods whose file is gone (only after a complete scan),
// reloads those whose file changed and settled, loads new files. The
// result lines, for the log. A file that failed to load is tried again only
// once it changes. Nothing while the start or the console loads mods: the
// watch looks again later.
std::optional<std::vector<std::string>> reload_changed_mods(const ModFolders& folders);

// The console's reload: every mod, or the one of that name.
CommandAnswer reload_all_mods(const ModFolders& folders);
CommandAnswer reload_mod_named(std::string_view name, const ModFolders& folders);

}  // namespace zelk::host::mods
