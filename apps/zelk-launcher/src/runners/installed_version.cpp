/*
 * Looks the runner id up under InstalledVersions, in its exact letter case, and leaves the version
 * at "not reported" when a level is missing or has the wrong type.
 */
#include "runners/americas_files.h"

namespace zelk {

InstalledVersion installed_version(const AmericasLauncherFiles& americas, const std::string& runner_id) {
    InstalledVersion installed{runner_id, "not reported"};
    if (!americas.config.is_object()) return installed;
    const auto versions = americas.config.find("InstalledVersions");
    if (versions == americas.config.end() || !versions->is_object()) return installed;
    const auto version = versions->find(runner_id);
    if (version != versions->end() && version->is_string()) installed.version = version->get<std::string>();
    return installed;
}

}  // namespace zelk
