// The launcher's own settings file: LOCALAPPDATA\ZelkLauncher\settings.json,
// one Profile. Nothing but the launcher writes it, and it never deletes it.
#pragma once

#include "runners/profile.h"

#include <expected>
#include <filesystem>
#include <string>

namespace zelk {

std::filesystem::path settings_path_under(const std::filesystem::path& local_app_data);

// The console's rule: no file (or none whose metadata can be read) is an
// empty Profile; a file that cannot be read or parsed is an error naming it,
// which ends the run, so a broken file is never overwritten.
std::expected<Profile, std::string> load_settings_for_console(const std::filesystem::path& settings_file);

// The window's rule: whatever is wrong with the file, an empty Profile.
Profile load_settings_for_window(const std::filesystem::path& settings_file);

// Creates the folder on the first save; the file is replaced atomically.
std::expected<void, std::string> save_settings(const Profile& profile, const std::filesystem::path& settings_file);

}  // namespace zelk
