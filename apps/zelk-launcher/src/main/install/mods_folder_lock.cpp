#include "main/install/mods_folder_lock.h"

#include "zelk/platform/windows_text.h"

#include <windows.h>

namespace zelk {

std::expected<ModsFolderLock, std::string> ModsFolderLock::take(const std::filesystem::path& mods_folder) {
    const std::filesystem::path lock_file = mods_folder / mods_folder_lock_name;
    // Not inheritable: a runner started later must never hold the lock.
    platform::UniqueHandle file(::CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::unexpected(platform::last_error_text());
    return ModsFolderLock(std::move(file));
}

}  // namespace zelk
