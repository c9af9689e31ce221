// Whether a path is absolute as Windows sees it, alike on Windows (UTF-16
// paths) and in the native build (byte paths). std::filesystem's
// is_absolute on this toolchain takes \\server\share and \\?\ paths for
// relative ones, so every absolute-path rule goes through here.
#pragma once

#include <filesystem>

namespace zelk::text {

// A drive with its root folder (C:\ or C:/) or a name under two leading
// separators (\\server\share, \\?\C:\).
bool is_absolute_windows_path(const std::filesystem::path& path);

}  // namespace zelk::text
