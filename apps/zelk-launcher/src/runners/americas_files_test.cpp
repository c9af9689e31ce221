#include "runners/americas_files.h"

#include "zelk/testing/temporary_folder.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

using nlohmann::json;
using testing::TemporaryFolder;
using testing::write_file;

// Each entry tests one rule when the runner id is "larpcity": the runner's key matches despite its
// capitals, "larp_mods" comes out as LARP_MODS, the empty LARP_RESOLUTION is left out, and so is
// PATH. The doubled backslashes are JSON escapes, so the first value is C:\Mods.
constexpr std::string_view launch_options_text = R"({"runners": {"LarpCity": {"env": {
    "larp_mods": "C:\\Mods", "LARP_PIPELINES_LISTED": "1", "LARP_SHADER_REPLACE": "C:\\from-options",
    "LARP_RESOLUTION": "", "PATH": "C:\\Windows"}}}})";

// `inner` inside `count` arrays.
json arrays_around(json inner, std::size_t count) {
    // Each round wraps the previous result once more; a count of 0 gives inner back unchanged.
    for (std::size_t i = 0; i < count; ++i) inner = json::array({std::move(inner)});
    return inner;
}

// A config.json whose settings sit beside an unrelated value 130 arrays deep
// (in "Tools", an object under the top one): the settings count, and the
// arrays past the nesting limit of 128 read as null.
const std::string deep_config =
    R"({"SelectedRunnerId": "larpcity", "Tools": {"x": )" + std::string(130, '[') + std::string(130, ']') +
    R"(}, "GameFolder": "C:\\Game"})";
// The top object and "Tools" use 2 of the 128 levels, which leaves 126 for arrays. The 127th
// array, with the three inside it, reads as one null.
const json deep_config_read = {
    {"SelectedRunnerId", "larpcity"}, {"Tools", {{"x", arrays_around(nullptr, 126)}}}, {"GameFolder", "C:\\Game"}};

struct DocumentCase {
    const char* name;
    std::string bytes;
    // Expected of both files, since the test writes the same bytes to each.
    json expected;
};

class ReadAmericasFiles : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(ReadAmericasFiles, HoldsEachDocumentOrNull) {
    TemporaryFolder folder;
    write_file(folder.path() / L"config.json", GetParam().bytes);
    write_file(folder.path() / L"launch-options.json", GetParam().bytes);
    const AmericasLauncherFiles files = read_americas_files(folder.path());
    EXPECT_EQ(files.folder, folder.path());
    EXPECT_EQ(files.config, GetParam().expected);
    EXPECT_EQ(files.launch_options, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadAmericasFiles,
    ::testing::Values(
        DocumentCase{"Valid", R"({"SelectedRunnerId": "larpcity"})", json{{"SelectedRunnerId", "larpcity"}}},
        DocumentCase{"ByteOrderMark", "\xEF\xBB\xBF[1]\r\n", json::array({1})},
        DocumentCase{"Broken", R"({"SelectedRunnerId": )", json()},
        DocumentCase{"Empty", "", json()},
        DocumentCase{"DeepButValid", deep_config, deep_config_read},
        DocumentCase{"DeepAndUnclosed", std::string(100'000, '['), json()},
        DocumentCase{"OverTheSizeLimit", "[\"" + std::string(1'048'576, 'x') + "\"]", json()}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The subfolder is never created, so the folder itself is missing and not just its files.
TEST(ReadAmericasFiles, MissingFolderGivesNullDocuments) {
    TemporaryFolder folder;
    const AmericasLauncherFiles files = read_americas_files(folder.path() / L"AmericasLauncher");
    EXPECT_TRUE(files.config.is_null());
    EXPECT_TRUE(files.launch_options.is_null());
}

// config stays null, so what the cases below expect comes from the launch options and the Profile
// alone.
AmericasLauncherFiles americas_with_options() {
    return AmericasLauncherFiles{"C:\\AmericasLauncher", json(), json::parse(launch_options_text)};
}

struct LaunchEnvCase {
    const char* name;
    // Empty when no runner is selected; the options of "LarpCity" must then not appear.
    std::optional<std::string> runner_id;
    Profile profile;
    LaunchEnv expected;
};

class BuildLaunchEnv : public ::testing::TestWithParam<LaunchEnvCase> {};

TEST_P(BuildLaunchEnv, CombinesTheOptionsAndTheProfile) {
    EXPECT_EQ(build_launch_env(americas_with_options(), GetParam().runner_id, GetParam().profile), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Runners, BuildLaunchEnv,
    ::testing::Values(
        LaunchEnvCase{"SelectedRunnerGetsItsOptions", "larpcity", Profile{},
                      LaunchEnv{{"LARP_MODS", "C:\\Mods"}, {"LARP_PIPELINES_LISTED", "1"},
                                {"LARP_SHADER_REPLACE", "C:\\from-options"}}},
        LaunchEnvCase{"ProfileOverridesTheOptions", "larpcity",
                      Profile{.shader_replace = std::filesystem::path(L"D:\\Shaders\\\u00e9t\u00e9"),
                              .skip_pipeline_replay = true},
                      LaunchEnv{{"LARP_MODS", "C:\\Mods"}, {"LARP_PIPELINES_LISTED", "0"},
                                {"LARP_SHADER_REPLACE", "D:\\Shaders\\\xC3\xA9t\xC3\xA9"}}},
        LaunchEnvCase{"RelativeShaderPathAndFalseAreIgnored", "larpcity",
                      Profile{.shader_replace = std::filesystem::path(L"Shaders"), .skip_pipeline_replay = false},
                      LaunchEnv{{"LARP_MODS", "C:\\Mods"}, {"LARP_PIPELINES_LISTED", "1"},
                                {"LARP_SHADER_REPLACE", "C:\\from-options"}}},
        LaunchEnvCase{"UnselectedRunnerGetsOnlyTheProfileEntries", std::nullopt,
                      Profile{.shader_replace = std::filesystem::path(L"D:\\Shaders"), .skip_pipeline_replay = true},
                      LaunchEnv{{"LARP_PIPELINES_LISTED", "0"}, {"LARP_SHADER_REPLACE", "D:\\Shaders"}}},
        LaunchEnvCase{"UnselectedRunnerWithAnEmptyProfile", std::nullopt, Profile{}, LaunchEnv{}},
        LaunchEnvCase{"ShaderPathNotUnicodeIsShownReplaced", std::nullopt,
                      Profile{.shader_replace = std::filesystem::path(std::wstring{L'D', L':', L'\\', wchar_t(0xD800)})},
                      LaunchEnv{{"LARP_SHADER_REPLACE", "D:\\\xEF\xBF\xBD"}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(InstalledVersion, IsTheStringOrNotReported) {
    const AmericasLauncherFiles americas{
        "C:\\AmericasLauncher",
        json{{"InstalledVersions", {{"larpcity", "2.4.1"}, {"vodka", 3}, {"jaxe", nullptr}}}}, json()};
    EXPECT_EQ(installed_version(americas, "larpcity").version, "2.4.1");
    EXPECT_EQ(installed_version(americas, "larpcity").id, "larpcity");
    // In turn a number, a null, an absent key and a key in other letter case. Unlike the runner
    // key in the launch options, this lookup is exact. The id asked for comes back even when no
    // version is known.
    for (const char* id : {"vodka", "jaxe", "darner", "LARPCITY"}) {
        EXPECT_EQ(installed_version(americas, id).version, "not reported") << id;
        EXPECT_EQ(installed_version(americas, id).id, id);
    }
    // Here the document or InstalledVersions is itself of the wrong type, which must read as no
    // version and not throw.
    for (const json& config : {json(), json::array({1}), json{{"InstalledVersions", "larpcity"}}})
        EXPECT_EQ(installed_version(AmericasLauncherFiles{"C:\\A", config, json()}, "larpcity").version,
                  "not reported");
}

TEST(LaunchEnvPath, GivesOnlyAbsolutePaths) {
    // "\no-drive" starts at a root but names no drive, so what it means depends on the current one
    // and it does not count as absolute.
    const LaunchEnv env{{"LARP_MODS", "C:\\Mods\\\xC3\xA9"}, {"LARP_DATA_DIR", "data"},
                        {"LARP_CACHE_DIR", "\\\\server\\share\\cache"}, {"LARP_MODS_DIR", "\\no-drive"}};
    EXPECT_EQ(launch_env_path(env, "LARP_MODS"), std::filesystem::path(L"C:\\Mods\\\u00e9"));
    EXPECT_EQ(launch_env_path(env, "LARP_CACHE_DIR"), std::filesystem::path(L"\\\\server\\share\\cache"));
    EXPECT_EQ(launch_env_path(env, "LARP_DATA_DIR"), std::nullopt);
    EXPECT_EQ(launch_env_path(env, "LARP_MODS_DIR"), std::nullopt);
    // Not in env at all, which gives the same empty result as a relative value.
    EXPECT_EQ(launch_env_path(env, "LARP_FSR_PATH"), std::nullopt);
}

}  // namespace
}  // namespace zelk
