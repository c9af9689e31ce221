#include "runners/americas_files.h"

#include "main/files/json_document.h"
#include "runners/launch_env_rules.h"
#include "zelk/text/path_text.h"
#include "runners/runner_contract.h"
#include "zelk/text/windows_path.h"

namespace zelk {
namespace {

// Another program's file: whatever is wrong with it, it counts as absent.
nlohmann::json read_or_null(const std::filesystem::path& file) {
    auto document = read_json_file(file);
    return document ? std::move(*document) : nlohmann::json();
}

}  // namespace

AmericasLauncherFiles read_americas_files(const std::filesystem::path& folder) {
    return AmericasLauncherFiles{folder, read_or_null(folder / L"config.json"),
                                 read_or_null(folder / L"launch-options.json")};
}

LaunchEnv build_launch_env(const AmericasLauncherFiles& americas, const std::optional<std::string>& runner_id,
                           const Profile& profile) {
    LaunchEnv env;
    if (runner_id) env = launch_env_from_options(americas.launch_options, *runner_id);
    if (profile.shader_replace && text::is_absolute_windows_path(*profile.shader_replace))
        env.insert_or_assign(std::string(runner_contract::larp_shader_replace_variable.text()),
                             text::utf8_of_path(*profile.shader_replace));
    if (profile.skip_pipeline_replay == true)
        env.insert_or_assign(std::string(runner_contract::larp_pipelines_listed_variable.text()), std::string("0"));
    return env;
}

std::optional<std::filesystem::path> launch_env_path(const LaunchEnv& env, const std::string& name) {
    const auto found = env.find(name);
    if (found == env.end()) return std::nullopt;
    std::filesystem::path path = text::path_from_utf8(found->second);
    if (!text::is_absolute_windows_path(path)) return std::nullopt;
    return path;
}

}  // namespace zelk
