/*
 * Builds the extra variables for a started game from two sources: AmericasLauncher's launch
 * options for one runner, then the profile, whose settings replace what the options gave. Names
 * from the options pass through one allowed list and are stored in upper case, which is the form
 * `launch_env_path` must be asked for.
 */
#include "runners/launch_env_rules.h"

#include "runners/americas_files.h"
#include "runners/runner_contract.h"
#include "zelk/text/path_text.h"
#include "zelk/text/utf.h"
#include "zelk/text/windows_path.h"

#include <algorithm>
#include <array>
#include <string>

namespace zelk {
namespace {

using nlohmann::json;

using namespace runner_contract;

// Must be upper case, since names are raised to upper case and then compared exactly.
constexpr std::array<std::string_view, 15> allowed_names{
    larp_mods_variable.text(),     larp_mods_dir_variable.text(),       larp_data_dir_variable.text(),
    larp_cache_dir_variable.text(), "LARP_REFLEX",                      "LARP_FSR_PATH",
    "LARP_UPSCALER",               "LARP_UPSCALER_SCALE",               "LARP_RESOLUTION",
    "LARP_FRAME_RATE",             "LARP_SHARPENING",                   larp_shader_replace_variable.text(),
    "LARP_FRAME_GENERATOR",        "LARP_FRAME_GENERATION",             larp_pipelines_listed_variable.text()};

// Points into `object`, so the result lasts only as long as that value stays unchanged.
const json* object_member(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

}  // namespace

std::span<const std::string_view> allowed_launch_env_names() { return allowed_names; }

LaunchEnv launch_env_from_options(const json& launch_options, std::string_view runner_id) {
    LaunchEnv env;
    const json* runners = object_member(launch_options, "runners");
    if (runners == nullptr || !runners->is_object()) return env;
    // If two ids differ only in letter case, the first in byte order is taken: "LARP" before
    // "larp".
    const auto runner = std::find_if(runners->items().begin(), runners->items().end(), [&](const auto& member) {
        return text::equals_ignoring_ascii_case(member.key(), runner_id);
    });
    if (runner == runners->items().end()) return env;
    const json* variables = object_member(runner.value(), "env");
    if (variables == nullptr || !variables->is_object()) return env;

    // Members come in byte order of their keys, so when one name is given in
    // two letter cases the later, greater key is the one that stays: the
    // same as a stable sort by name and inserting each in turn.
    for (const auto& [name, value] : variables->items()) {
        std::string upper = text::upper_ascii(name);
        if (std::find(allowed_names.begin(), allowed_names.end(), upper) == allowed_names.end()) continue;
        if (!value.is_string()) continue;
        const std::string& text = value.get_ref<const std::string&>();
        // A NUL would end the value early in a Windows environment block. A skipped value replaces
        // nothing: with "LARP_REFLEX": "1" and "larp_reflex": "", the "1" stays.
        if (text.empty() || text.find('\0') != std::string::npos) continue;
        env.insert_or_assign(std::move(upper), text);
    }
    return env;
}

LaunchEnv build_launch_env(const AmericasLauncherFiles& americas, const std::optional<std::string>& runner_id,
                           const Profile& profile) {
    LaunchEnv env;
    if (runner_id) env = launch_env_from_options(americas.launch_options, *runner_id);
    // A shader path that is not absolute is passed over, so a value from the launch options
    // remains.
    if (profile.shader_replace && text::is_absolute_windows_path(*profile.shader_replace))
        env.insert_or_assign(std::string(runner_contract::larp_shader_replace_variable.text()),
                             text::utf8_of_path(*profile.shader_replace));
    // Only true writes "0"; otherwise the launch options' value, if there is one, stays.
    if (profile.skip_pipeline_replay == true)
        env.insert_or_assign(std::string(runner_contract::larp_pipelines_listed_variable.text()), std::string("0"));
    return env;
}

// An absent name and a value that is not an absolute path both give nothing, so the caller cannot
// tell them apart.
std::optional<std::filesystem::path> launch_env_path(const LaunchEnv& env, const std::string& name) {
    const auto found = env.find(name);
    if (found == env.end()) return std::nullopt;
    std::filesystem::path path = text::path_from_utf8(found->second);
    if (!text::is_absolute_windows_path(path)) return std::nullopt;
    return path;
}

}  // namespace zelk
