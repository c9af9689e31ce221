#include "main/console/settings_file.h"

#include <windows.h>

namespace zelk {

std::filesystem::path settings_path_under(const std::filesystem::path& local_app_data) {
    return local_app_data / L"ZelkLauncher/settings.json";
}

std::expected<Profile, std::string> load_settings_for_console(const std::filesystem::path& settings_file) {
    WIN32_FILE_ATTRIBUTE_DATA metadata{};
    const std::wstring& text = settings_file.native();
    if (text.find(L'\0') != std::wstring::npos ||
        !::GetFileAttributesExW(text.c_str(), GetFileExInfoStandard, &metadata))
        return Profile{};
    return read_profile(settings_file);
}

Profile load_settings_for_window(const std::filesystem::path& settings_file) {
    return read_profile(settings_file).value_or(Profile{});
}

std::expected<void, std::string> save_settings(const Profile& profile, const std::filesystem::path& settings_file) {
    return write_profile(profile, settings_file);
}

}  // namespace zelk
