#include "runners/runner_report.h"
#include "zelk/text/path_text.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

#ifdef _WIN32
constexpr std::string_view separator = "\\";
#else
constexpr std::string_view separator = "/";
#endif

std::filesystem::path windows_path(const char* text) { return text::path_from_utf8(text); }

TEST(RunnerReportLines, ShowsEveryFactInOrder) {
    ResolvedRunner runner;
    runner.exe = windows_path("C:\\Americas\\sources\\larpcity\\larp.exe");
    runner.game_exe = windows_path("D:\\G\\game_scarlett_master.exe");
    runner.mods_folder = windows_path("D:\\M");
    runner.host_folder = windows_path("C:\\L\\larp/mods");
    runner.older_copies = {windows_path("C:\\Later\\zelk.dll"), windows_path("C:\\Later\\zelk_host.dll")};
    runner.data_folder = windows_path("C:\\L\\larp\\data");
    runner.installed_version = InstalledVersion{"larpcity", "1.4.2"};
    runner.kind = RunnerKind::LarpWithModApi;

    const std::vector<std::string> expected = {
        "Americas runner: larpcity (1.4.2)",
        "Runner: C:\\Americas\\sources\\larpcity\\larp.exe (larp with the Zelk mod API)\n"
        "Game: D:\\G\\game_scarlett_master.exe\nMods: D:\\M\nSave data: C:\\L\\larp\\data\n"
        "Shader cache: the runner's own",
        "Host: C:\\L\\larp/mods" + std::string(separator) + "zelk_host.dll",
        "Older copy, not loaded by this runner (an earlier folder wins): C:\\Later\\zelk.dll",
        "Older copy, not loaded by this runner (an earlier folder wins): C:\\Later\\zelk_host.dll",
        "This larp loads mods only from the folder LARP_MODS names: start it from the Zelk launcher, which sets it.",
    };
    EXPECT_EQ(runner_report_lines(runner), expected);
}

TEST(RunnerReportLines, LeavesOutWhatTheRunnerLacks) {
    ResolvedRunner runner;
    runner.exe = windows_path("C:\\D\\darner.exe");
    runner.game_exe = windows_path("C:\\D\\game_scarlett_master.exe");
    runner.mods_folder = windows_path("C:\\D\\mods");
    runner.host_folder = windows_path("C:\\D\\mods");
    runner.kind = RunnerKind::Darner;

    const std::vector<std::string> expected = {
        "Runner: C:\\D\\darner.exe (Darner)\nGame: C:\\D\\game_scarlett_master.exe\nMods: C:\\D\\mods\n"
        "Save data: the runner's own\nShader cache: the runner's own",
        "Host: C:\\D\\mods" + std::string(separator) + "zelk_host.dll",
    };
    EXPECT_EQ(runner_report_lines(runner), expected);
}

}  // namespace
}  // namespace zelk
