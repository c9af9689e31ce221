// Which files of the mods folders are mods, and when a loaded mod's file
// counts as changed. Needs no OS.
#pragma once

#include <chrono>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace zelk::host::mods {

struct FolderEntry {
    std::filesystem::path name;  // the file name alone
    bool regular_file = false;
};

// Of the mods folder (LARP_MODS): the entries named zelk.dll (ASCII case
// ignored), sorted.
std::vector<std::filesystem::path> client_module_names(std::span<const FolderEntry> entries);
// Of its zelk-mods folder: the regular files with the extension dll that
// are neither zelk.dll nor zelk_host.dll (ASCII case ignored), sorted.
std::vector<std::filesystem::path> other_mod_names(std::span<const FolderEntry> entries);

// A mod's name: its file's stem, or "mod" when it has none.
std::string mod_name_of(const std::filesystem::path& file);

// A file still being written is left for a later look: it must have been
// untouched for this long.
inline constexpr std::chrono::milliseconds change_settle_time{750};

// Whether a loaded mod's file has changed for good: its last write differs
// from the one recorded at load and lies at least change_settle_time before
// now.
bool has_settled_change(std::filesystem::file_time_type loaded, std::filesystem::file_time_type written,
                        std::filesystem::file_time_type now);

}  // namespace zelk::host::mods
