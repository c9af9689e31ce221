// Which files of the mods folders are mods, and when a loaded mod's file
// counts as changed. Needs no OS.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::host::mods {

// File times as Windows keeps them: 100 ns units since 1601.
using FileTime = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

struct FolderEntry {
    std::filesystem::path name;  // the file name alone
    bool regular_file = false;
    FileTime written{};  // its last write
};

// Of the mods folder (LARP_MODS): the entries named zelk.dll (ASCII case
// ignored), sorted by name.
std::vector<FolderEntry> client_modules(std::span<const FolderEntry> entries);
// Of its zelk-mods folder: the regular files with the extension dll that
// are neither zelk.dll nor zelk_host.dll (ASCII case ignored), sorted by
// name.
std::vector<FolderEntry> other_mods(std::span<const FolderEntry> entries);

// A mod's name: its file's stem, or "mod" when it has none.
std::string mod_name_of(const std::filesystem::path& file);

// Whether a mod's name can be its data folder's name under mods-data.
// Windows drops the dots and spaces that end a path's last name, so a name
// made of them alone ("." of ..dll, ".." of ...dll) would name mods-data
// itself or the folder above it.
bool names_a_folder_of_its_own(std::string_view mod_name);

// A file still being written is left for a later look: it must have been
// untouched for this long.
inline constexpr std::chrono::milliseconds change_settle_time{750};

// Whether a loaded mod's file has changed for good: its last write differs
// from the one recorded at load and lies at least change_settle_time before
// now.
bool has_settled_change(FileTime loaded, FileTime written, FileTime now);

}  // namespace zelk::host::mods
