/*
 * Records the regular files below a folder with their contents and write times, and lists the
 * entries directly in a folder whose names start with .tmp.
 */
#include "zelk/testing/folder_snapshot.h"

#include "zelk/testing/temporary_folder.h"

namespace zelk::testing {

std::map<std::filesystem::path, FileState> snapshot_of_folder(const std::filesystem::path& folder) {
    std::map<std::filesystem::path, FileState> files;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty map instead of an
    // exception.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (!entry.is_regular_file()) continue;
        const bool lock_file = entry.path().filename() == L".zelk-launcher.lock";
        files[entry.path()] = {lock_file ? "" : read_file(entry.path()), entry.last_write_time()};
    }
    return files;
}

std::vector<std::filesystem::path> temporary_files_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().native().starts_with(L".tmp")) found.push_back(entry.path());
    return found;
}

}  // namespace zelk::testing
