#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zelk::testing {

struct FileState {
    std::string bytes;
    std::filesystem::file_time_type written;
    bool operator==(const FileState&) const = default;
};

// Every file under a folder with its bytes and last write time; only the
// time for the mods folder's lock file, which a test may hold open without
// sharing. Comparing two snapshots shows whether anything was written.
std::map<std::filesystem::path, FileState> snapshot_of_folder(const std::filesystem::path& folder);

// The temporary files (".tmp...") that atomic writes left in a folder.
std::vector<std::filesystem::path> temporary_files_in(const std::filesystem::path& folder);

}  // namespace zelk::testing
