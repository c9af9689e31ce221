#include "runners/launch_env_rules.h"

#include "zelk/text/utf.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

using nlohmann::json;

json options_with(json runners) { return json{{"runners", std::move(runners)}}; }

struct LaunchOptionsCase {
    const char* name;
    json launch_options;
    std::string runner_id;
    LaunchEnv expected;
};

class LaunchEnvFromOptions : public ::testing::TestWithParam<LaunchOptionsCase> {};

TEST_P(LaunchEnvFromOptions, KeepsOnlyAllowedNonEmptyTexts) {
    EXPECT_EQ(launch_env_from_options(GetParam().launch_options, GetParam().runner_id), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, LaunchEnvFromOptions,
    ::testing::Values(
        LaunchOptionsCase{"OnlyTheAllowedNonEmptyName",
                          options_with({{"LarpCity", {{"env", {{"larp_mods", "C:\\Mods"}, {"LARP_RESOLUTION", ""},
                                                               {"PATH", "C:\\Windows"}}}}}}),
                          "larpcity", LaunchEnv{{"LARP_MODS", "C:\\Mods"}}},
        LaunchOptionsCase{"GreaterKeyWinsBetweenLetterCases",
                          options_with({{"larpcity", {{"env", {{"LARP_MODS", "upper"}, {"Larp_Mods", "mixed"},
                                                               {"larp_mods", "lower"}}}}}}),
                          "LARPCITY", LaunchEnv{{"LARP_MODS", "lower"}}},
        LaunchOptionsCase{"FirstMatchingRunnerInKeyOrder",
                          options_with({{"larpcity", {{"env", {{"LARP_REFLEX", "second"}}}}},
                                        {"LARPCITY", {{"env", {{"LARP_REFLEX", "first"}}}}}}),
                          "LarpCity", LaunchEnv{{"LARP_REFLEX", "first"}}},
        LaunchOptionsCase{"FirstMatchIsNotAnObject",
                          options_with({{"LARPCITY", 5}, {"larpcity", {{"env", {{"LARP_REFLEX", "1"}}}}}}), "larpcity",
                          LaunchEnv{}},
        LaunchOptionsCase{"ValuesThatAreNotTexts",
                          options_with({{"vodka", {{"env", {{"LARP_REFLEX", 1}, {"LARP_UPSCALER", nullptr},
                                                            {"LARP_FSR_PATH", json::array({"C:\\fsr"})},
                                                            {"LARP_SHARPENING", std::string("0.5\0x", 5)},
                                                            {"LARP_FRAME_RATE", "60"}}}}}}),
                          "vodka", LaunchEnv{{"LARP_FRAME_RATE", "60"}}},
        LaunchOptionsCase{"NamesAreNotTrimmedOrPartlyMatched",
                          options_with({{"vodka", {{"env", {{" LARP_MODS", "a"}, {"LARP_MODS_", "b"}, {"LARP", "c"},
                                                            {"larp_mods_dir", "d"}}}}}}),
                          "vodka", LaunchEnv{{"LARP_MODS_DIR", "d"}}},
        LaunchOptionsCase{"OtherRunner", options_with({{"vodka", {{"env", {{"LARP_MODS", "a"}}}}}}), "larpcity",
                          LaunchEnv{}},
        LaunchOptionsCase{"EnvNotAnObject", options_with({{"vodka", {{"env", json::array({"LARP_MODS"})}}}}), "vodka",
                          LaunchEnv{}},
        LaunchOptionsCase{"RunnersNotAnObject", json{{"runners", json::array()}}, "vodka", LaunchEnv{}},
        LaunchOptionsCase{"DocumentNotAnObject", json::array({1}), "vodka", LaunchEnv{}},
        LaunchOptionsCase{"MissingDocument", json(), "vodka", LaunchEnv{}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(LaunchEnvFromOptions, TakesEveryOneOfTheFifteenNames) {
    const std::vector<std::string> names{
        "LARP_MODS",       "LARP_MODS_DIR",   "LARP_DATA_DIR",   "LARP_CACHE_DIR",      "LARP_REFLEX",
        "LARP_FSR_PATH",   "LARP_UPSCALER",   "LARP_UPSCALER_SCALE", "LARP_RESOLUTION", "LARP_FRAME_RATE",
        "LARP_SHARPENING", "LARP_SHADER_REPLACE", "LARP_FRAME_GENERATOR", "LARP_FRAME_GENERATION",
        "LARP_PIPELINES_LISTED"};
    json env = json::object();
    LaunchEnv expected;
    for (const auto& name : names) {
        env[text::lower_ascii(name)] = name + " value";
        expected[name] = name + " value";
    }
    EXPECT_EQ(launch_env_from_options(options_with({{"jaxe", {{"env", env}}}}), "jaxe"), expected);
    EXPECT_EQ(allowed_launch_env_names().size(), names.size());
}

}  // namespace
}  // namespace zelk
