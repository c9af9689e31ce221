#include "main/install/game_environment.h"

#include <gtest/gtest.h>

#include <map>

namespace zelk {
namespace {

using Values = std::map<std::u16string, std::optional<std::u16string>>;

// The platform's path join puts its own separator after the folders below.
#ifdef _WIN32
constexpr std::u16string_view separator = u"\\";
#else
constexpr std::u16string_view separator = u"/";
#endif

ResolvedRunner runner_of(RunnerKind kind) {
    ResolvedRunner runner;
    runner.exe = std::filesystem::path(u"C:/L/larp.exe");
    runner.game_exe = std::filesystem::path(u"D:/G/game_scarlett_master.exe");
    runner.local_app_data = std::filesystem::path(u"C:/U/Local");
    runner.mods_folder = std::filesystem::path(u"C:/M");
    runner.host_folder = std::filesystem::path(u"C:/M");
    runner.kind = kind;
    return runner;
}

// Every name, looked up ignoring case, holds the value given, or is absent.
void expect_values(const EnvironmentVariables& environment, const Values& expected) {
    for (const auto& [name, value] : expected) {
        const std::u16string* found = find_variable(environment, name);
        if (!value) {
            EXPECT_EQ(found, nullptr) << std::string(name.begin(), name.end()) << " is set";
        } else {
            ASSERT_NE(found, nullptr) << std::string(name.begin(), name.end()) << " is missing";
            EXPECT_TRUE(*found == *value) << std::string(name.begin(), name.end());
        }
    }
}

struct KindCase {
    std::string name;
    RunnerKind kind;
    Values expected;
};

class GameEnvironmentByKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(GameEnvironmentByKind, SetsTheKindsSwitchesAndModsFolderVariables) {
    const ResolvedRunner runner = runner_of(GetParam().kind);
    const EnvironmentVariables launcher = {{u"PATH", u"C:\\Windows"},
                                           {u"VICTORY_NO_MODS", u"1"},
                                           {u"Darner_No_Mods", u"1"},
                                           {u"JAXE_NO_MODS", u"1"}};
    const EnvironmentVariables environment = game_environment(launcher, runner);

    expect_values(environment, {{u"PATH", u"C:\\Windows"},
                                {u"LOCALAPPDATA", u"C:/U/Local"},
                                {u"LARP_GAME_DIR", u"D:/G"},
                                {u"LARP_GAME_EXE", u"D:/G/game_scarlett_master.exe"},
                                {u"ZELK_CLIENT_DLL", u"C:/M" + std::u16string(separator) + u"zelk.dll"},
                                {u"ZELK_HOST_LOG", u"C:/U/Local" + std::u16string(separator) + u"larp/logs/zelk-host.log"},
                                {u"LARP_DATA_DIR", std::nullopt},
                                {u"LARP_CACHE_DIR", std::nullopt}});
    expect_values(environment, GetParam().expected);
}

const std::u16string mods = u"C:/M";

INSTANTIATE_TEST_SUITE_P(
    Kinds, GameEnvironmentByKind,
    ::testing::Values(
        KindCase{"LarpCity", RunnerKind::LarpCity,
                 {{u"ZELK_RUNNER", u"larp"}, {u"LARP_NO_MODS", u"0"}, {u"LARP_MODS", mods}, {u"LARP_MODS_DIR", mods},
                  {u"VICTORY_NO_MODS", u"1"}}},
        KindCase{"LarpWithModApi", RunnerKind::LarpWithModApi,
                 {{u"ZELK_RUNNER", u"larp"}, {u"LARP_NO_MODS", u"0"}, {u"LARP_MODS", mods}, {u"LARP_MODS_DIR", mods}}},
        KindCase{"Vodka", RunnerKind::Vodka,
                 {{u"ZELK_RUNNER", u"vodka"}, {u"LARP_NO_MODS", u"0"}, {u"LARP_MODS", std::nullopt},
                  {u"LARP_MODS_DIR", mods}}},
        KindCase{"MiniXS", RunnerKind::MiniXS,
                 {{u"ZELK_RUNNER", u"minixs"}, {u"LARP_NO_MODS", u"0"}, {u"LARP_MODS", std::nullopt},
                  {u"LARP_MODS_DIR", std::nullopt}}},
        KindCase{"Darner", RunnerKind::Darner,
                 {{u"ZELK_RUNNER", u"darner"}, {u"DARNER_NO_MODS", std::nullopt}, {u"JAXE_NO_MODS", u"1"},
                  {u"LARP_NO_MODS", std::nullopt}, {u"LARP_MODS", std::nullopt}}},
        KindCase{"ReVIctory", RunnerKind::ReVIctory,
                 {{u"ZELK_RUNNER", u"revictory"}, {u"VICTORY_NO_MODS", std::nullopt}, {u"VICTORY_MODS", u"1"},
                  {u"LARP_MODS", std::nullopt}, {u"LARP_MODS_DIR", std::nullopt}}},
        KindCase{"Victory", RunnerKind::Victory,
                 {{u"ZELK_RUNNER", u"victory"}, {u"VICTORY_NO_MODS", std::nullopt}, {u"VICTORY_MODS", std::nullopt},
                  {u"LARP_NO_MODS", std::nullopt}}}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(GameEnvironment, LaunchVariablesNeverNameFoldersAndNeverOverrideTheUser) {
    for (const RunnerKind kind : {RunnerKind::LarpCity, RunnerKind::Vodka, RunnerKind::MiniXS, RunnerKind::Victory}) {
        ResolvedRunner runner = runner_of(kind);
        runner.launch_env = {{"LARP_CACHE_DIR", "E:\\cache"}, {"LARP_DATA_DIR", "E:\\data"},
                             {"LARP_MODS", "E:\\mods"},       {"LARP_MODS_DIR", "E:\\mods"},
                             {"LARP_NO_MODS", "1"},           {"LARP_SHADER_REPLACE", "1"},
                             {"LARP_VULKAN", "1"}};
        const EnvironmentVariables launcher = {{u"larp_shader_replace", u"0"}, {u"LARP_DATA_DIR", u"F:\\mine"}};
        const EnvironmentVariables environment = game_environment(launcher, runner);
        const bool sets_switch = kind != RunnerKind::Victory;
        expect_values(environment, {{u"LARP_SHADER_REPLACE", u"0"},  // the user's value, under the user's name
                                    {u"LARP_VULKAN", u"1"},
                                    {u"LARP_NO_MODS", sets_switch ? u"0" : u"1"},
                                    {u"LARP_DATA_DIR", u"F:\\mine"},  // no data folder: the inherited value stays
                                    {u"LARP_CACHE_DIR", std::nullopt}});
        if (kind == RunnerKind::MiniXS || kind == RunnerKind::Victory)
            expect_values(environment, {{u"LARP_MODS", std::nullopt}, {u"LARP_MODS_DIR", std::nullopt}});
        if (kind == RunnerKind::Vodka) expect_values(environment, {{u"LARP_MODS", std::nullopt}});
    }
}

TEST(GameEnvironment, TheLaunchersFoldersReplaceInheritedOnesWhateverTheirCase) {
    ResolvedRunner runner = runner_of(RunnerKind::LarpCity);
    runner.data_folder = std::filesystem::path(u"C:/D");
    runner.cache_folder = std::filesystem::path(u"C:/C");
    const EnvironmentVariables launcher = {{u"LocalAppData", u"C:/Elsewhere"}, {u"larp_mods", u"C:/Old"},
                                           {u"LARP_DATA_DIR", u"C:/OldData"},  {u"Larp_Cache_Dir", u"C:/OldCache"},
                                           {u"ZELK_RUNNER", u"someone"},       {u"=C:", u"C:\\work"}};
    const EnvironmentVariables environment = game_environment(launcher, runner);
    expect_values(environment, {{u"LOCALAPPDATA", u"C:/U/Local"},
                                {u"LARP_MODS", mods},
                                {u"LARP_DATA_DIR", u"C:/D"},
                                {u"LARP_CACHE_DIR", u"C:/C"},
                                {u"ZELK_RUNNER", u"larp"},
                                {u"=C:", u"C:\\work"}});
    std::map<std::u16string, int> names;
    for (const auto& variable : environment) {
        std::u16string upper = variable.name;
        for (auto& c : upper) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
        ++names[upper];
    }
    for (const auto& [name, count] : names) EXPECT_EQ(count, 1) << std::string(name.begin(), name.end());
}

// A block as Windows lays it out: each entry ends in a null, and one more
// null ends the block.
std::u16string block_of(std::initializer_list<std::u16string> entries) {
    std::u16string block;
    for (const auto& entry : entries) {
        block += entry;
        block += u'\0';
    }
    block += u'\0';
    return block;
}

TEST(EnvironmentBlock, ParsesAndWritesBlocksSortedIgnoringCase) {
    // An unpaired surrogate in a value passes through untouched.
    const std::u16string odd_value = {u'a', char16_t(0xD800), u'b'};
    const EnvironmentVariables variables =
        parse_environment_block(block_of({u"=C:=C:\\work", u"path=C:\\Windows", u"ODD=" + odd_value, u"Apple=1"}));
    ASSERT_EQ(variables.size(), 4u);
    EXPECT_TRUE(variables[0] == (EnvironmentVariable{u"=C:", u"C:\\work"}));
    EXPECT_TRUE(variables[2].value == odd_value);

    const std::u16string expected = block_of({u"=C:=C:\\work", u"Apple=1", u"ODD=" + odd_value, u"path=C:\\Windows"});
    EXPECT_TRUE(environment_block(variables) == expected);
    EXPECT_TRUE(environment_block({}) == std::u16string(2, u'\0'));
}

}  // namespace
}  // namespace zelk
