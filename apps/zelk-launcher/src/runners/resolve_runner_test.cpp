#include "runners/resolve_runner.h"

#include "runners/discover_runners.h"
#include "zelk/testing/fake_pc.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace zelk {
namespace {

using nlohmann::json;
using std::filesystem::path;
using testing::FakePc;
using testing::json_path;
using testing::shown;

const std::vector<std::string> larp_city = {"LARP_NO_MODS"};

// The same program as Windows' file system finds it: in upper case, and
// with forward slashes.
std::vector<path> other_spellings(const path& program) {
    std::wstring upper = program.native(), slashed = program.native();
    for (wchar_t& c : upper)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    std::replace(slashed.begin(), slashed.end(), L'\\', L'/');
    return {upper, slashed};
}

class Resolution : public ::testing::Test {
protected:
    std::expected<ResolvedRunner, std::string> resolve(const Profile& options,
                                                       const std::vector<RunnerCandidate>& candidates = {}) {
        return resolve_runner(options, read_americas_files(pc.americas_folder()), pc.local_app_data(), candidates);
    }
    std::expected<ResolvedRunner, std::string> resolve_discovered(const Profile& options = {}) {
        const auto americas = read_americas_files(pc.americas_folder());
        return resolve_runner(options, americas, pc.local_app_data(),
                              discover_runners(americas, pc.launcher_folder()));
    }
    void expect_error(const std::expected<ResolvedRunner, std::string>& result, const std::string& error) {
        ASSERT_FALSE(result.has_value()) << shown(result->exe);
        EXPECT_EQ(result.error(), error);
    }

    FakePc pc;
    std::optional<testing::EnvironmentOverride> environment;

    Resolution() { change_environment({}); }
    void change_environment(const std::map<std::wstring, std::optional<std::wstring>>& changes) {
        environment.reset();
        environment.emplace(pc.launcher_environment(changes));
    }
};

TEST_F(Resolution, NamedProgramWinsOverSeveralAmericasRunners) {
    pc.add_americas_runner("larp");
    pc.add_americas_runner("larpcity");
    const path exe = pc.add_runner(L"R\\larp.exe", larp_city);
    const path game = pc.add_game(L"R");

    const auto runner = resolve({.larp = exe});
    ASSERT_TRUE(runner.has_value()) << runner.error();
    EXPECT_EQ(runner->exe, exe);
    EXPECT_EQ(runner->game_exe, game);
    EXPECT_EQ(runner->kind, RunnerKind::LarpCity);
    EXPECT_EQ(runner->installed_version.has_value(), false);
}

TEST_F(Resolution, AmericasChoiceCarriesItsIdVersionAndLaunchOptions) {
    const path exe = pc.add_americas_runner("larpcity");
    const path game = pc.add_game(L"Game");
    pc.write_americas_config({{"SelectedRunnerId", "larpcity"},
                              {"InstalledVersions", {{"larpcity", "2.1.0"}}},
                              {"GameFolder", json_path(game.parent_path())}});
    pc.write_launch_options(
        {{"runners", {{"LarpCity", {{"env", {{"larp_resolution", "1920x1080"}, {"PATH", "C:\\x"}}}}}}}});

    const auto runner = resolve({});
    ASSERT_TRUE(runner.has_value()) << runner.error();
    EXPECT_EQ(runner->exe, exe);
    EXPECT_EQ(runner->game_exe, game);
    ASSERT_TRUE(runner->installed_version.has_value());
    EXPECT_EQ(runner->installed_version->id, "larpcity");
    EXPECT_EQ(runner->installed_version->version, "2.1.0");
    EXPECT_EQ(runner->launch_env, (LaunchEnv{{"LARP_RESOLUTION", "1920x1080"}}));

    // The same program named by the user is still AmericasLauncher's runner,
    // however it is spelt.
    std::vector<path> namings = other_spellings(exe);
    namings.insert(namings.begin(), exe);
    for (const path& naming : namings) {
        const auto named = resolve({.larp = naming});
        ASSERT_TRUE(named.has_value()) << named.error();
        EXPECT_EQ(named->exe, naming);
        ASSERT_TRUE(named->installed_version.has_value()) << shown(naming);
        EXPECT_EQ(named->installed_version->id, "larpcity");
        EXPECT_EQ(named->installed_version->version, "2.1.0");
        EXPECT_EQ(named->launch_env, (LaunchEnv{{"LARP_RESOLUTION", "1920x1080"}})) << shown(naming);
    }
}

TEST_F(Resolution, NamedProgramMustBeAnExistingExe) {
    const path text = pc.add_file(L"R\\larp.txt", "x");
    expect_error(resolve({.larp = text}), "Not a runner program: " + shown(text));
    const path missing = pc.path_of(L"R\\larp.exe");
    expect_error(resolve({.larp = missing}), "Not a runner program: " + shown(missing));
    const path folder = pc.add_folder(L"F\\larp.exe");
    expect_error(resolve({.larp = folder}), "Not a runner program: " + shown(folder));
}

TEST_F(Resolution, LarpExeVariableNamesTheProgramWhenTheProfileDoesNot) {
    const path exe = pc.add_runner(L"R\\larp.exe", larp_city);
    pc.add_game(L"R");
    const path other = pc.add_runner(L"S\\larp.exe", larp_city);
    pc.add_game(L"S");
    change_environment({{L"LARP_EXE", exe.native()}});

    EXPECT_EQ(resolve({})->exe, exe);
    EXPECT_EQ(resolve({.larp = other})->exe, other);
    // A relative profile value is ignored, so the variable decides.
    EXPECT_EQ(resolve({.larp = L"S\\larp.exe"})->exe, exe);

    change_environment({{L"LARP_EXE", L"larp.exe"}});
    expect_error(resolve({}),
                 "No runner found. Run launcher.bat --setup and pick your runner's program (larp.exe, vodka.exe, "
                 "victory.exe...).");
}

TEST_F(Resolution, WithoutANamedProgramTheCandidatesDecide) {
    const path first = pc.add_runner(L"A\\larp.exe", larp_city);
    pc.add_game(L"A");
    const path second = pc.add_runner(L"B\\vodka.exe");
    const RunnerCandidate a{first, "beside this launcher", std::nullopt, std::nullopt};
    const RunnerCandidate b{second, "beside this launcher", std::nullopt, std::nullopt};

    expect_error(resolve({}, {a, b}), "Several runners found; run launcher.bat --setup to choose one.");
    const auto one = resolve({}, {a});
    ASSERT_TRUE(one.has_value()) << one.error();
    EXPECT_EQ(one->exe, first);
    EXPECT_FALSE(one->installed_version.has_value());
}

TEST_F(Resolution, AmbiguousAmericasRunnersNeedASetup) {
    pc.add_americas_runner("custom");
    pc.add_americas_runner("larp");
    expect_error(resolve({}), "Several LARP runners found; run launcher.bat --setup to choose one.");
}

TEST_F(Resolution, RunnersThatCannotLoadModsAreRefused) {
    const path exe = pc.add_runner(L"R\\larp.exe", {});  // scanned, neither marker
    pc.add_game(L"R");
    expect_error(resolve({.larp = exe}),
                 shown(exe) +
                     ": This runner can't load mods, so Zelk can't run on it. Use LarpCity, VODKA or another runner "
                     "from the list in the README.");
}

TEST_F(Resolution, UnknownProgramsGiveTheClassificationError) {
    const path exe = pc.add_runner(L"R\\custom.exe", {"nothing known"});
    expect_error(resolve({.larp = exe}),
                 shown(exe) +
                     " isn't a runner Zelk knows, and it doesn't say which mods folders it reads. Pick the runner's "
                     "own program (larp.exe, vodka.exe, victory.exe...).");
}

TEST_F(Resolution, GameFromTheProfileMustNotBeARunner) {
    const path exe = pc.add_runner(L"R\\larp.exe", larp_city);
    pc.add_game(L"R");
    expect_error(resolve({.larp = exe, .game = exe}), "Invalid game executable: " + shown(exe));
    const path missing = pc.path_of(L"G\\game_scarlett_master.exe");
    expect_error(resolve({.larp = exe, .game = missing}), "Invalid game executable: " + shown(missing));
    const path other = pc.add_file(L"G\\other.exe", "MZ");
    EXPECT_EQ(resolve({.larp = exe, .game = other})->game_exe, other);
}

TEST_F(Resolution, GameDirVariableIsDecisive) {
    const path exe = pc.add_runner(L"R\\larp.exe", larp_city);
    pc.add_game(L"R");
    const path empty = pc.add_folder(L"Empty");
    change_environment({{L"LARP_GAME_DIR", empty.native()}});
    expect_error(resolve({.larp = exe}), "Invalid game executable: " + shown(empty / L"game_scarlett_master.exe"));
}

TEST_F(Resolution, CandidatesGameHintIsDecisive) {
    const path exe = pc.add_runner(L"R\\vodka.exe");
    pc.add_game(L"R");
    const path hint = pc.path_of(L"Gone\\game_scarlett_master.exe");
    expect_error(resolve({}, {RunnerCandidate{exe, "the VODKA launcher", std::nullopt, hint}}),
                 "Invalid game executable: " + shown(hint));
}

struct AmericasGameCase {
    const char* name;
    json (*config)(const path& game_folder);
    bool found;  // else: no game beside the runner either
};

class AmericasGame : public Resolution, public ::testing::WithParamInterface<AmericasGameCase> {};

TEST_P(AmericasGame, FollowsGameExeThenGameFolder) {
    const path exe = pc.add_runner(L"R\\larp.exe", larp_city);
    const path game = pc.add_game(L"D\\G");
    pc.write_americas_config(GetParam().config(game.parent_path()));

    const auto runner = resolve({.larp = exe});
    if (GetParam().found) {
        ASSERT_TRUE(runner.has_value()) << runner.error();
        EXPECT_EQ(runner->game_exe, game);
    } else {
        expect_error(runner, "No game executable found. Select your existing game EXE.");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, AmericasGame,
    ::testing::Values(
        AmericasGameCase{"BareNameInGameFolder",
                         [](const path& folder) {
                             return json{{"GameExe", "game_scarlett_master.exe"}, {"GameFolder", json_path(folder)}};
                         },
                         true},
        AmericasGameCase{"AbsoluteGameExe",
                         [](const path& folder) {
                             return json{{"GameExe", json_path(folder / L"game_scarlett_master.exe")}};
                         },
                         true},
        AmericasGameCase{"GameFolderAlone", [](const path& folder) { return json{{"GameFolder", json_path(folder)}}; },
                         true},
        AmericasGameCase{"MissingGameExeFallsToGameFolder",
                         [](const path& folder) {
                             return json{{"GameExe", json_path(folder / L"missing.exe")},
                                         {"GameFolder", json_path(folder)}};
                         },
                         true},
        AmericasGameCase{"NestedRelativeGameExeIsNotJoined",
                         [](const path& folder) {
                             return json{{"GameExe", "G\\game_scarlett_master.exe"},
                                         {"GameFolder", json_path(folder / L"..")}};
                         },
                         false},
        AmericasGameCase{"RelativeGameFolder", [](const path&) { return json{{"GameFolder", "D\\G"}}; }, false},
        AmericasGameCase{"Nothing", [](const path&) { return json::object(); }, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(Resolution, AmericasGameThatIsARunnerIsAnError) {
    const path exe = pc.add_runner(L"R\\larp.exe", larp_city);
    pc.write_americas_config({{"GameExe", json_path(exe)}});
    expect_error(resolve({.larp = exe}), "Invalid game executable: " + shown(exe));
}

TEST_F(Resolution, NeoLayoutStandsForLocalAppData) {
    const path exe = pc.add_runner(L"Neo\\app\\larp.exe", larp_city);
    pc.add_game(L"Neo\\app");
    pc.add_neo_marker(L"Neo");
    EXPECT_EQ(neo_root_of(exe), pc.path_of(L"Neo"));

    const auto runner = resolve({.larp = exe});
    ASSERT_TRUE(runner.has_value()) << runner.error();
    EXPECT_EQ(runner->local_app_data, pc.path_of(L"Neo\\Local"));
    EXPECT_EQ(runner->data_folder, pc.path_of(L"Neo\\data"));
    EXPECT_EQ(runner->cache_folder, pc.path_of(L"Neo\\cache"));
    EXPECT_EQ(runner->host_folder, pc.path_of(L"Neo\\app\\mods"));

    const path own = pc.path_of(L"MyLocal");
    EXPECT_EQ(resolve({.larp = exe, .local_app_data = own})->local_app_data, own);
    EXPECT_EQ(resolve({.larp = exe, .local_app_data = L"relative"})->local_app_data, pc.path_of(L"Neo\\Local"));
}

TEST_F(Resolution, MarkerFolderIsNoNeoLayout) {
    const path exe = pc.add_runner(L"Neo\\app\\larp.exe", larp_city);
    pc.add_folder(L"Neo\\README-NEO.txt");
    EXPECT_EQ(neo_root_of(exe), std::nullopt);
    EXPECT_EQ(neo_root_of(L"larp.exe"), std::nullopt);
}

TEST_F(Resolution, VodkaUsesItsLauncherConfiguration) {
    const path exe = pc.add_runner(pc.launcher_folder() / L"V\\vodka.exe");
    const path game = pc.add_game(L"VodkaGame");
    const path mods = pc.path_of(L"D\\V\\mods");
    pc.write_vodka_config({{"modsDir", json_path(mods)}, {"gameDir", json_path(game.parent_path())}},
                          pc.launcher_folder() / L"V\\launcher-config.json");

    const auto runner = resolve_discovered();
    ASSERT_TRUE(runner.has_value()) << runner.error();
    EXPECT_EQ(runner->kind, RunnerKind::Vodka);
    EXPECT_EQ(runner->game_exe, game);
    EXPECT_EQ(runner->host_folder, mods);
    EXPECT_EQ(runner->mods_folder, mods);
    EXPECT_EQ(runner->data_folder, std::nullopt);
    EXPECT_EQ(runner->exe, exe);

    // Named by the user in another spelling, it keeps what its launcher says.
    for (const path& naming : other_spellings(exe)) {
        const auto named = resolve_discovered({.larp = naming});
        ASSERT_TRUE(named.has_value()) << named.error();
        EXPECT_EQ(named->game_exe, game) << shown(naming);
        EXPECT_EQ(named->mods_folder, mods) << shown(naming);
    }
}

TEST_F(Resolution, ExplicitModsFolderOfKindZeroIsToldToTheRunner) {
    const path exe = pc.add_runner(L"R\\bin\\larp.exe", larp_city);
    pc.add_game(L"R\\bin");
    change_environment({{L"LARP_MODS", L"D:\\M"}});
    const auto runner = resolve({.larp = exe});
    ASSERT_TRUE(runner.has_value()) << runner.error();
    EXPECT_EQ(runner->mods_folder, L"D:\\M");
    EXPECT_EQ(runner->host_folder, pc.path_of(L"R\\mods"));
}

TEST_F(Resolution, OnlyReads) {
    const path exe = pc.add_runner(L"R\\bin\\larp.exe", larp_city);
    pc.add_game(L"R\\bin");
    const auto before = [&] {
        std::vector<path> all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(pc.root())) all.push_back(entry.path());
        return all;
    };
    const auto listed = before();
    ASSERT_TRUE(resolve({.larp = exe}).has_value());
    EXPECT_EQ(before(), listed);
}

}  // namespace
}  // namespace zelk
