// The lock file .zelk-launcher.lock in a mods folder: held open with no
// sharing while the client module is updated, so that two installs into one
// folder exclude each other instead of mixing their files.
#pragma once

#include "zelk/platform/unique_handle.h"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zelk {

inline constexpr std::wstring_view mods_folder_lock_name = L".zelk-launcher.lock";

// Held while it lives; closed (never deleted) when it goes.
class ModsFolderLock {
public:
    // Opens or creates the lock file with share mode 0. Fails at once,
    // typically with a sharing violation, while anyone else holds it open.
    // The error is the platform's text.
    static std::expected<ModsFolderLock, std::string> take(const std::filesystem::path& mods_folder);

private:
    explicit ModsFolderLock(platform::UniqueHandle file) : file_(std::move(file)) {}
    platform::UniqueHandle file_;
};

}  // namespace zelk
