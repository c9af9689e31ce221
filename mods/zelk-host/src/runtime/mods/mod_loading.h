// Loading and unloading one mod: a private copy of its DLL loaded with
// LoadLibraryW, its record in the registry, its larp_mod_main called with
// the API table; and the scan of the mods folders for the files to load.
#pragma once

#include "runtime/mods/mod_files.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

namespace zelk::host::mods {

struct ModFolders {
    std::filesystem::path mods;    // LARP_MODS
    std::filesystem::path copies;  // base\larp\cache\mod-copies
    std::filesystem::path data;    // base\larp\mods-data
};

// The folders for this mods folder, under LOCALAPPDATA (or the system's
// temporary folder when it is not set).
ModFolders mod_folders(const std::filesystem::path& mods_folder);
// base\larp\data, where the console writes its files.
std::filesystem::path console_data_folder();

// Loads, or logs "mods: {} not loaded: {}" and gives nothing.
std::optional<std::uint32_t> load_mod(const std::filesystem::path& source, const ModFolders& folders);
// Takes the mod out of the registry, calls its unload callbacks, frees its
// DLL and deletes the copies; false when no such mod is loaded.
bool unload_mod(std::uint32_t id);

// Copies left by earlier runs (those still in use stay).
void delete_old_copies(const ModFolders& folders);

// Loads and unloads happen one at a time: the start-up, the tick's reloads
// and the console's reload take this first.
std::mutex& mod_changes_lock();

struct ScannedFile {
    std::filesystem::path path;
    FileTime written{};
};

struct ModScan {
    std::vector<ScannedFile> files;  // in load order
    bool complete = true;            // every folder that exists was read
    FileTime taken{};                // when
};
// zelk.dll of the mods folder, then the other DLLs of its zelk-mods, with
// their last writes; a folder that cannot be read logs "mods: folder {} not
// read: {}".
ModScan scan_mods(const std::filesystem::path& mods_folder);

// The system's clock, and a file's last write, as file times.
FileTime file_time_now();
std::optional<FileTime> last_write_of(const std::filesystem::path& file);

}  // namespace zelk::host::mods
