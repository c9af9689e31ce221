#include "runners/runner_folders.h"

#include "zelk/testing/fake_pc.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

using std::filesystem::path;
using testing::FakePc;
using testing::json_path;

struct ListCase {
    const char* name;
    RunnerKind kind;
    path exe;
    std::optional<path> explicit_folder;
    std::vector<path> expected;
};

class RunnerModsFolders : public ::testing::TestWithParam<ListCase> {};

TEST_P(RunnerModsFolders, FollowTheKindsReadingOrder) {
    const ListCase& test = GetParam();
    EXPECT_EQ(runner_mods_folders(test.kind, test.exe, L"D:\\Game\\game_scarlett_master.exe", L"C:\\L",
                                  test.explicit_folder),
              test.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RunnerModsFolders,
    ::testing::Values(
        ListCase{"LarpCityInBin", RunnerKind::LarpCity, L"C:\\R\\bin\\larp.exe", std::nullopt,
                 {L"C:\\R\\mods", L"C:\\R\\bin\\mods", L"C:\\L\\larp/mods"}},
        ListCase{"LarpCityIgnoresTheExplicitFolder", RunnerKind::LarpCity, L"C:\\R\\bin\\larp.exe", L"D:\\M",
                 {L"C:\\R\\mods", L"C:\\R\\bin\\mods", L"C:\\L\\larp/mods"}},
        ListCase{"LarpCityAtADriveRoot", RunnerKind::LarpCity, L"C:\\larp.exe", std::nullopt,
                 {L"C:\\mods", L"C:\\L\\larp/mods"}},
        ListCase{"LarpCityOnAShare", RunnerKind::LarpCity, L"\\\\server\\share\\larp.exe", std::nullopt,
                 {L"\\\\server\\share\\mods", L"C:\\L\\larp/mods"}},
        ListCase{"ModApiLarpTakesTheExplicitFolderOnly", RunnerKind::LarpWithModApi, L"C:\\R\\larp.exe", L"D:\\M",
                 {L"D:\\M"}},
        ListCase{"ModApiLarpWithoutOne", RunnerKind::LarpWithModApi, L"C:\\R\\larp.exe", std::nullopt,
                 {L"C:\\L\\larp/mods"}},
        ListCase{"Vodka", RunnerKind::Vodka, L"D:\\V\\vodka.exe", L"D:\\V\\mods\\vodka", {L"D:\\V\\mods\\vodka", L"D:\\V\\mods"}},
        ListCase{"VodkaWithoutExplicitFolder", RunnerKind::Vodka, L"D:\\V\\vodka.exe", std::nullopt, {L"D:\\V\\mods"}},
        ListCase{"VodkaCountsAFolderOnceInAnyCaseOrSlash", RunnerKind::Vodka, L"D:\\V\\vodka.exe", L"d:/v/MODS",
                 {L"d:/v/MODS"}},
        ListCase{"MiniXS", RunnerKind::MiniXS, L"C:\\X\\MiniXS.exe", std::nullopt,
                 {L"C:\\mods", L"C:\\X\\mods", L"C:\\L\\larp/mods"}},
        ListCase{"Darner", RunnerKind::Darner, L"C:\\R\\D\\darner.exe", std::nullopt,
                 {L"C:\\R\\mods", L"C:\\R\\D\\mods", L"C:\\L\\darner/mods"}},
        ListCase{"Jaxe", RunnerKind::Jaxe, L"C:\\R\\J\\jaxe.exe", std::nullopt,
                 {L"C:\\R\\mods", L"C:\\R\\J\\mods", L"C:\\L\\jaxe/mods"}},
        ListCase{"ReVIctoryReadsBesideTheGame", RunnerKind::ReVIctory, L"C:\\V\\victory.exe", L"D:\\M",
                 {L"D:\\Game\\mods", L"C:\\L\\revictory/mods"}},
        ListCase{"Victory", RunnerKind::Victory, L"C:\\V\\Foxhound.exe", std::nullopt, {L"C:\\L\\victory/mods"}},
        ListCase{"NoModLoaderReadsNothing", RunnerKind::NoModLoader, L"C:\\R\\larp.exe", std::nullopt, {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(RunnerModsFolders, TwoFoldersDifferingInCaseOrSlashCountOnce) {
    // E\mods is LAD\larp/mods when the runner lives in LAD\larp.
    EXPECT_EQ(runner_mods_folders(RunnerKind::MiniXS, L"C:\\L\\larp\\MiniXS.exe", L"D:\\G\\g.exe", L"c:\\l",
                                  std::nullopt),
              (std::vector<path>{L"C:\\L\\mods", L"C:\\L\\larp\\mods"}));
}

struct ExplicitCase {
    const char* name;
    Profile profile;
    LauncherEnvironment environment;
    LaunchEnv launch_env;
    std::optional<path> mods_hint;
    std::optional<path> expected;
};

class ExplicitModsFolder : public ::testing::TestWithParam<ExplicitCase> {};

TEST_P(ExplicitModsFolder, TakesTheFirstAbsoluteSource) {
    const ExplicitCase& test = GetParam();
    EXPECT_EQ(explicit_mods_folder(test.profile, test.environment, test.launch_env, test.mods_hint), test.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ExplicitModsFolder,
    ::testing::Values(
        ExplicitCase{"Profile", {.mods = L"C:\\P"}, {.larp_mods = L"C:\\E"}, {{"LARP_MODS", "C:\\O"}}, L"C:\\H", L"C:\\P"},
        ExplicitCase{"RelativeProfileSkipped", {.mods = L"mods"}, {.larp_mods = L"C:\\E"}, {}, L"C:\\H", L"C:\\E"},
        ExplicitCase{"ModsDirVariable", {}, {.larp_mods_dir = L"C:\\ED"}, {{"LARP_MODS", "C:\\O"}}, L"C:\\H", L"C:\\ED"},
        ExplicitCase{"LaunchEnvModsBeforeModsDir", {}, {}, {{"LARP_MODS", "C:\\O"}, {"LARP_MODS_DIR", "C:\\OD"}}, L"C:\\H",
                     L"C:\\O"},
        ExplicitCase{"RelativeLaunchEnvSkipped", {}, {}, {{"LARP_MODS", "mods"}, {"LARP_MODS_DIR", "C:\\OD"}}, L"C:\\H",
                     L"C:\\OD"},
        ExplicitCase{"ModsHintLast", {}, {}, {}, L"C:\\H", L"C:\\H"},
        ExplicitCase{"None", {.mods = L"relative"}, {}, {{"LARP_MODS_DIR", "x"}}, std::nullopt, std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

class FoldersOnDisk : public ::testing::Test {
protected:
    FakePc pc;
    path lad = pc.local_app_data();
    path exe = pc.add_runner(L"R\\bin\\larp.exe");
    std::vector<path> folders = runner_mods_folders(RunnerKind::LarpCity, exe, L"D:\\G\\g.exe", lad, std::nullopt);
};

TEST_F(FoldersOnDisk, ProgramInBinLoadsFromModsBesideBin) {
    EXPECT_EQ(host_folder_of(RunnerKind::LarpCity, exe, folders), pc.path_of(L"R\\mods"));
    EXPECT_EQ(older_copies_of(folders, pc.path_of(L"R\\mods")), std::vector<path>{});
    EXPECT_EQ(mods_folder_of(RunnerKind::LarpCity, std::nullopt, folders, pc.path_of(L"R\\mods")), pc.path_of(L"R\\mods"));
}

TEST_F(FoldersOnDisk, FirstFolderHoldingAModuleWinsAndLaterCopiesAreListed) {
    const path later_host = pc.add_module(lad / L"larp/mods", L"zelk_host.dll");
    pc.add_module(L"R\\bin\\mods", L"zelk.dll");
    const auto host = host_folder_of(RunnerKind::LarpCity, exe, folders);
    ASSERT_TRUE(host.has_value());
    EXPECT_EQ(*host, pc.path_of(L"R\\bin\\mods"));
    EXPECT_EQ(older_copies_of(folders, *host), std::vector<path>{later_host});

    pc.add_module(lad / L"larp/mods", L"zelk.dll");
    pc.add_module(L"R\\mods", L"zelk_host.dll");
    EXPECT_EQ(host_folder_of(RunnerKind::LarpCity, exe, folders), pc.path_of(L"R\\mods"));
    EXPECT_EQ(older_copies_of(folders, pc.path_of(L"R\\mods")),
              (std::vector<path>{pc.path_of(L"R\\bin\\mods\\zelk.dll"), lad / L"larp/mods\\zelk.dll",
                                 later_host}));
}

TEST_F(FoldersOnDisk, AFolderNamedLikeAModuleIsNoModule) {
    pc.add_folder(L"R\\bin\\mods\\zelk.dll");
    EXPECT_EQ(host_folder_of(RunnerKind::LarpCity, exe, folders), pc.path_of(L"R\\mods"));
}

TEST_F(FoldersOnDisk, ExplicitFolderNotReadIsTheModsFolderForKindZeroOnly) {
    const path host = pc.path_of(L"R\\mods");
    EXPECT_EQ(mods_folder_of(RunnerKind::LarpCity, L"D:\\M", folders, host), L"D:\\M");
    EXPECT_EQ(mods_folder_of(RunnerKind::LarpCity, pc.path_of(L"R\\bin\\mods"), folders, host), host);
    EXPECT_EQ(mods_folder_of(RunnerKind::Darner, L"D:\\M", folders, host), host);
}

struct HostCase {
    const char* name;
    RunnerKind kind;
    std::vector<path> folders;
    path exe;
    std::optional<path> expected;  // nothing: "This runner reads no mods folder."
};

class HostFolderWithoutModules : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostFolderWithoutModules, FollowsTheKind) {
    const auto host = host_folder_of(GetParam().kind, GetParam().exe, GetParam().folders);
    if (GetParam().expected) {
        ASSERT_TRUE(host.has_value()) << host.error();
        EXPECT_EQ(*host, *GetParam().expected);
    } else {
        ASSERT_FALSE(host.has_value());
        EXPECT_EQ(host.error(), "This runner reads no mods folder.");
    }
}

// Folders on a drive that does not exist hold no module.
INSTANTIATE_TEST_SUITE_P(
    Kinds, HostFolderWithoutModules,
    ::testing::Values(
        HostCase{"ModApiLarpTakesTheLast", RunnerKind::LarpWithModApi, {L"Q:\\A", L"Q:\\B"}, L"Q:\\R\\larp.exe", L"Q:\\B"},
        HostCase{"VodkaTakesTheFirst", RunnerKind::Vodka, {L"Q:\\A", L"Q:\\B"}, L"Q:\\R\\vodka.exe", L"Q:\\A"},
        HostCase{"ReVIctoryTakesTheLast", RunnerKind::ReVIctory, {L"Q:\\A", L"Q:\\B"}, L"Q:\\R\\victory.exe", L"Q:\\B"},
        HostCase{"VictoryWithNoList", RunnerKind::Victory, {}, L"Q:\\R\\Foxhound.exe", std::nullopt},
        HostCase{"DarnerBesideItself", RunnerKind::Darner, {L"Q:\\A"}, L"Q:\\R\\D\\darner.exe", L"Q:\\R\\D\\mods"},
        HostCase{"JaxeInBinInAnyCase", RunnerKind::Jaxe, {L"Q:\\A"}, L"Q:\\R\\BIN\\jaxe.exe", L"Q:\\R\\mods"},
        HostCase{"BinAtADriveRoot", RunnerKind::MiniXS, {L"Q:\\A"}, L"Q:\\bin\\MiniXS.exe", L"Q:\\mods"},
        HostCase{"ProgramWithoutFolder", RunnerKind::LarpCity, {L"Q:\\A"}, L"larp.exe", std::nullopt},
        HostCase{"NoModLoader", RunnerKind::NoModLoader, {L"Q:\\A"}, L"Q:\\R\\larp.exe", std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(FoldersOnDisk, DataAndCacheFolders) {
    const LauncherEnvironment none;
    const nlohmann::json no_config;
    // LarpCity without a runner root: under LAD\larp.
    EXPECT_EQ(runner_root_of(RunnerKind::LarpCity, exe, std::nullopt), std::nullopt);
    EXPECT_EQ(data_folder_of(RunnerKind::LarpCity, {}, none, {}, std::nullopt, lad), lad / L"larp" / L"data");
    EXPECT_EQ(cache_folder_of(RunnerKind::LarpCity, {}, none, {}, no_config, std::nullopt, std::nullopt, lad),
              lad / L"larp" / L"cache");
    // A data folder above the program's folder makes it the runner root.
    pc.add_folder(L"R\\data");
    const auto root = runner_root_of(RunnerKind::LarpCity, exe, std::nullopt);
    EXPECT_EQ(root, pc.path_of(L"R"));
    EXPECT_EQ(runner_root_of(RunnerKind::LarpWithModApi, exe, std::nullopt), std::nullopt);
    EXPECT_EQ(data_folder_of(RunnerKind::LarpCity, {}, none, {}, root, lad), pc.path_of(L"R\\data"));
    // Darner keeps its own unless someone names one.
    EXPECT_EQ(data_folder_of(RunnerKind::Darner, {}, none, {}, root, lad), std::nullopt);
    EXPECT_EQ(cache_folder_of(RunnerKind::Darner, {}, none, {}, no_config, std::nullopt, root, lad), std::nullopt);
    EXPECT_EQ(data_folder_of(RunnerKind::Darner, {}, none, {{"LARP_DATA_DIR", "C:\\D"}}, root, lad), L"C:\\D");
    // Profile, then environment, then launch env; relative ones are skipped.
    EXPECT_EQ(data_folder_of(RunnerKind::LarpCity, {.data = L"rel"}, {.larp_data_dir = L"C:\\E"}, {{"LARP_DATA_DIR", "C:\\O"}},
                             root, lad),
              L"C:\\E");
    EXPECT_EQ(cache_folder_of(RunnerKind::Darner, {.cache = L"C:\\P"}, {.larp_cache_dir = L"C:\\E"}, {}, no_config,
                              std::nullopt, root, lad),
              L"C:\\P");
}

TEST_F(FoldersOnDisk, AmericasCacheCountsOnceItHoldsPipelines) {
    const LauncherEnvironment none;
    const path custom = pc.add_folder(L"Cache");
    const nlohmann::json config{{"CustomCacheDir", json_path(custom)}};
    EXPECT_EQ(cache_folder_of(RunnerKind::LarpCity, {}, none, {}, config, std::nullopt, std::nullopt, lad),
              lad / L"larp" / L"cache");
    pc.add_file(custom / L"pipelines\\created-pipelines.bin", "p");
    EXPECT_EQ(cache_folder_of(RunnerKind::LarpCity, {}, none, {}, config, std::nullopt, std::nullopt, lad), custom);
    // Not for a Neo runner, whose root has its own cache, nor for VODKA.
    EXPECT_EQ(cache_folder_of(RunnerKind::LarpCity, {}, none, {}, config, L"C:\\Neo", L"C:\\Neo", lad),
              L"C:\\Neo\\cache");
    EXPECT_EQ(cache_folder_of(RunnerKind::Vodka, {}, none, {}, config, std::nullopt, std::nullopt, lad), std::nullopt);
}

}  // namespace
}  // namespace zelk
