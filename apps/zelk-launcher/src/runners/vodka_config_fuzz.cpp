// VODKA's launcher-config.json, read as discovery reads it.
//
// Properties: each of the three paths is there only when the document's
// paths object names it as an absolute path, and then it is that text.
#include "main/files/json_document.h"
#include "runners/runner_paths.h"
#include "runners/vodka_config.h"
#include "zelk/fuzz/fuzz_input.h"
#include "zelk/text/path_text.h"

ZELK_FUZZ_TARGET(input) {
    const auto document = zelk::parse_json_document(input.text());
    if (!document) return;
    const zelk::VodkaConfigPaths named = zelk::vodka_config_paths(*document);
    const auto expected = [&](const char* key) -> std::optional<std::string> {
        if (!document->is_object() || !document->contains("paths")) return std::nullopt;
        const nlohmann::json& paths = (*document)["paths"];
        if (!paths.is_object() || !paths.contains(key) || !paths[key].is_string()) return std::nullopt;
        return paths[key].get<std::string>();
    };
    for (const auto& [key, path] : {std::pair{"larpExe", &named.larp_exe}, std::pair{"modsDir", &named.mods_dir},
                                    std::pair{"gameDir", &named.game_dir}}) {
        const auto text = expected(key);
        if (!*path) continue;
        ZELK_FUZZ_EXPECT(text.has_value());
        ZELK_FUZZ_EXPECT(zelk::counts_as_absolute(**path));
        ZELK_FUZZ_EXPECT(zelk::text::utf8_of_path(**path) == *text);
    }
}
