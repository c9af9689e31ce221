// AmericasLauncher's launch-options.json, read as the launch variables of
// a runner, with the two variables the Profile adds.
//
// Properties: only the fifteen allowed names come out, each with a
// non-empty value free of NUL, and the Profile's two settings win over the
// file's; launch_env_path gives only absolute paths.
#include "main/files/json_document.h"
#include "runners/americas_files.h"
#include "runners/launch_env_rules.h"
#include "zelk/fuzz/fuzz_input.h"
#include "zelk/text/path_text.h"
#include "zelk/text/utf.h"
#include "zelk/text/windows_path.h"

#include <algorithm>
#include <string>
#include <vector>

ZELK_FUZZ_TARGET(input) {
    zelk::fuzz::InputReader reader(input.bytes);
    const auto flags = reader.take<std::uint8_t>();
    const auto document = zelk::parse_json_document(reader.rest_text());
    const zelk::AmericasLauncherFiles americas{zelk::text::path_from_utf8("C:\\AL"), nlohmann::json(),
                                               document ? *document : nlohmann::json()};
    zelk::Profile profile;
    if (flags & 1) profile.shader_replace = zelk::text::path_from_utf8("C:\\shaders");
    if (flags & 2) profile.skip_pipeline_replay = true;
    // The id the options are looked up under: one the document names, when
    // it names any, so that its variables are reached.
    std::string id = "larpcity";
    if (document && document->is_object() && document->contains("runners") && (*document)["runners"].is_object() &&
        !(*document)["runners"].empty())
        id = (*document)["runners"].begin().key();
    // Looked up ignoring ASCII letter case.
    if (flags & 4) id = zelk::text::upper_ascii(id);

    const zelk::LaunchEnv env = zelk::build_launch_env(americas, id, profile);
    const std::vector<std::string> allowed = {
        "LARP_MODS",       "LARP_MODS_DIR",       "LARP_DATA_DIR",        "LARP_CACHE_DIR",        "LARP_REFLEX",
        "LARP_FSR_PATH",   "LARP_UPSCALER",       "LARP_UPSCALER_SCALE",  "LARP_RESOLUTION",       "LARP_FRAME_RATE",
        "LARP_SHARPENING", "LARP_SHADER_REPLACE", "LARP_FRAME_GENERATOR", "LARP_FRAME_GENERATION", "LARP_PIPELINES_LISTED"};
    for (const auto& [name, value] : env) {
        ZELK_FUZZ_EXPECT(std::find(allowed.begin(), allowed.end(), name) != allowed.end());
        ZELK_FUZZ_EXPECT(!value.empty() && value.find('\0') == std::string::npos);
        if (const auto path = zelk::launch_env_path(env, name))
            ZELK_FUZZ_EXPECT(zelk::text::is_absolute_windows_path(*path));
    }
    if (flags & 1) ZELK_FUZZ_EXPECT(env.at("LARP_SHADER_REPLACE") == "C:\\shaders");
    if (flags & 2) ZELK_FUZZ_EXPECT(env.at("LARP_PIPELINES_LISTED") == "0");
    // Nothing from the file for a runner that has no id.
    ZELK_FUZZ_EXPECT(zelk::build_launch_env(americas, std::nullopt, zelk::Profile{}).empty());
}
