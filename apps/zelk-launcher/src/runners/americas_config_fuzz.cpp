// AmericasLauncher's config.json, read as discovery and resolution read it.
//
// Properties: every id chosen or tried is a valid runner id, the tried ids
// come in byte order, each once, with the built-in ones among them; every
// path the document names counts as absolute and is named once; the
// installed version is the document's string or "not reported"; the game
// executable counts as absolute, as does the runners' base folder.
#include "main/files/json_document.h"
#include "runners/americas_config.h"
#include "runners/americas_files.h"
#include "runners/runner_paths.h"
#include "runners/runner_records.h"
#include "zelk/fuzz/fuzz_input.h"
#include "zelk/text/path_text.h"
#include "zelk/text/windows_path.h"

#include <algorithm>
#include <set>

ZELK_FUZZ_TARGET(input) {
    const auto document = zelk::parse_json_document(input.text());
    const zelk::AmericasLauncherFiles americas{zelk::text::path_from_utf8("C:\\Users\\u\\AppData\\Local\\AmericasLauncher"),
                                               document ? *document : nlohmann::json(), nlohmann::json()};
    const nlohmann::json& config = americas.config;

    for (const char* key : {"SelectedRunnerId", "OneClickRunnerId"})
        if (const auto id = zelk::americas_chosen_id(config, key)) ZELK_FUZZ_EXPECT(zelk::is_valid_runner_id(*id));

    const std::vector<std::string> ids = zelk::americas_tried_ids(config);
    ZELK_FUZZ_EXPECT(std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<>()) == ids.end());
    for (const char* builtin : {"custom", "custom2", "custom3", "larp", "larpcity"})
        ZELK_FUZZ_EXPECT(std::binary_search(ids.begin(), ids.end(), builtin));
    for (const std::string& id : ids) {
        ZELK_FUZZ_EXPECT(zelk::is_valid_runner_id(id));
        const zelk::InstalledVersion installed = zelk::installed_version(americas, id);
        ZELK_FUZZ_EXPECT(installed.id == id);
        const nlohmann::json* version = nullptr;
        if (config.is_object() && config.contains("InstalledVersions") && config["InstalledVersions"].is_object() &&
            config["InstalledVersions"].contains(id))
            version = &config["InstalledVersions"][id];
        ZELK_FUZZ_EXPECT(installed.version == (version && version->is_string() ? version->get<std::string>()
                                                                                : std::string("not reported")));
    }

    std::set<std::string> keys;
    for (const auto& named : zelk::paths_named_in_config(config)) {
        ZELK_FUZZ_EXPECT(zelk::counts_as_absolute(named));
        ZELK_FUZZ_EXPECT(keys.insert(zelk::normalised_path_key(named)).second);
    }

    ZELK_FUZZ_EXPECT(zelk::counts_as_absolute(zelk::americas_runners_base(americas)));
    if (const auto folder = zelk::americas_game_folder(config)) ZELK_FUZZ_EXPECT(zelk::counts_as_absolute(*folder));
    if (const auto game = zelk::americas_game_exe(config)) ZELK_FUZZ_EXPECT(zelk::text::is_absolute_windows_path(*game));
}
