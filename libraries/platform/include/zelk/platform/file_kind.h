// What lies at a path, for the launcher's many "is an existing regular file"
// and "is an existing folder" questions.
#pragma once

#include <filesystem>

namespace zelk::platform {

enum class FileKind {
    Absent,  // nothing there, or nothing that can be inspected
    RegularFile,
    Folder,
};

// Links are followed. A path that cannot be inspected (access denied, a
// broken link, a NUL inside the text) counts as absent.
FileKind file_kind(const std::filesystem::path& path);

inline bool is_existing_regular_file(const std::filesystem::path& path) {
    return file_kind(path) == FileKind::RegularFile;
}
inline bool is_existing_folder(const std::filesystem::path& path) { return file_kind(path) == FileKind::Folder; }

}  // namespace zelk::platform
