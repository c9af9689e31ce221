// Windows' path grammar, alike on Windows (UTF-16 paths) and in the native
// build (byte paths), so that the rules built on it behave the same in
// both: where a path's root ends, which folder holds it, its file name, and
// how two paths are joined. std::filesystem on this toolchain takes
// \\server\share and \\?\ paths for relative ones, and natively it knows no
// drives or backslashes at all, so every path rule goes through here.
#pragma once

#include <filesystem>
#include <optional>

namespace zelk::text {

// A drive with its root folder (C:\ or C:/) or a name under two leading
// separators (\\server\share, \\?\C:\).
bool is_absolute_windows_path(const std::filesystem::path& path);

// A path that nothing lies above: C:\, C:, \\server\share, \, or nothing.
bool is_top_of_windows_tree(const std::filesystem::path& path);

// The folder that holds the path: the path without its last name and the
// separators before it. Nothing for a top of tree (C:\, \\server\share) or
// a bare name.
std::optional<std::filesystem::path> windows_parent_folder(const std::filesystem::path& path);

// The last name of the path; empty when it ends with a separator or is only
// a root (C:, C:\, \\server).
std::filesystem::path windows_file_name(const std::filesystem::path& path);

// The file name's extension with its dot (".exe"); empty when the name has
// no dot after its first character, and for "." and "..".
std::filesystem::path windows_extension(const std::filesystem::path& path);

// The path as Windows joins it: an absolute name, or one on another drive
// (D:x), as it is; a name from the root (\x) under the folder's drive or
// share; anything else under the folder, with one separator between them.
std::filesystem::path windows_path_join(const std::filesystem::path& folder, const std::filesystem::path& name);

}  // namespace zelk::text
