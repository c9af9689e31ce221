// What the console flow's process tests share: the launcher's questions and
// texts, how a run is compared as whole texts, and a fake PC with two
// runners for the setup's questions.
#pragma once

#include "zelk/platform/windows_text.h"
#include "zelk/testing/build_layout.h"
#include "zelk/testing/fake_pc.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::console_testing {

using nlohmann::json;
using std::filesystem::path;
using testing::FakePc;
using testing::json_path;
using testing::LauncherRun;
using testing::ProgramResult;
using testing::read_file;
using testing::shown;

inline const std::vector<std::string> larp_city = {"LARP_NO_MODS"};
inline constexpr std::string_view pick_question = "Type the number of the runner you play with, or 0 to paste another: ";
inline constexpr std::string_view runner_question =
    "Runner program (larp.exe, vodka.exe, victory.exe, MiniXS.exe, darner.exe...): ";
inline constexpr std::string_view game_question = "Game executable (game_scarlett_master.exe): ";
inline constexpr std::string_view own_settings_only = "Only the Zelk launcher's own settings are saved.\n";
inline constexpr std::string_view several_runners = "Several runners found; run launcher.bat --setup to choose one.";

inline void expect_run(const ProgramResult& result, DWORD exit_code, const std::string& output, const std::string& error) {
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.standard_output, output);
    EXPECT_EQ(result.standard_error, error);
    EXPECT_EQ(result.exit_code, exit_code);
}

inline std::string failure(std::string_view message) { return fmt::format("Zelk Launcher: {}\n", message); }

// A setup that succeeds hands its runner on to the install. These runs use
// the test build of the launcher, which ends itself there, as the install
// takes the mods folder's lock, with this exit code: what the setup did is
// all on screen and in the settings file by then, and the install has tests
// of its own.
inline constexpr DWORD stopped_at_install = testing::test_launcher_stop_exit_code;
inline const std::map<std::wstring, std::optional<std::wstring>> stop_at_install = {{L"ZELK_TEST_STOP_AT", L"locked"}};

// The runner report of a LarpCity runner with no module anywhere, whose
// folders all lie under the program and LAD\larp.
inline std::string larp_city_report(const FakePc& pc, const path& exe, const path& game, const path& mods) {
    return fmt::format(
        "Runner: {} (LarpCity / larp)\nGame: {}\nMods: {}\nSave data: {}\nShader cache: {}\nHost: {}\n", shown(exe),
        shown(game), shown(mods), shown(pc.local_app_data() / L"larp\\data"),
        shown(pc.local_app_data() / L"larp\\cache"), shown(mods / L"zelk_host.dll"));
}

// The settings file as the launcher writes it: all eight keys.
inline std::string settings_text(const std::optional<path>& larp, const std::optional<path>& game = std::nullopt,
                          const std::optional<path>& mods = std::nullopt) {
    const auto value = [](const std::optional<path>& p) { return p ? json_path(*p).dump() : std::string("null"); };
    return fmt::format(
        "{{\n  \"larp\": {},\n  \"game\": {},\n  \"local_app_data\": null,\n  \"mods\": {},\n  \"data\": null,\n"
        "  \"cache\": null,\n  \"shader_replace\": null,\n  \"skip_pipeline_replay\": null\n}}",
        value(larp), value(game), value(mods));
}

// An answer to the picker's question, named for the test.
struct PickCase {
    const char* name;
    std::string answer;
};

// Two runners beside the launcher, the game beside each.
class ConsoleSetup : public ::testing::Test {
protected:
    ConsoleSetup() {
        pc.use_launcher_build(testing::test_launcher_folder());
        pc.add_game(first.parent_path());
        pc.add_game(second.parent_path());
    }
    ProgramResult setup(std::string answers, std::vector<std::wstring> arguments = {L"--setup"}) {
        return pc.run_launcher(LauncherRun{
            .arguments = std::move(arguments), .environment = stop_at_install, .standard_input = std::move(answers)});
    }
    std::string listed() const {
        return fmt::format("Runners found on this PC:\n  1. {} (LarpCity / larp, from beside this launcher)\n"
                           "  2. {} (LarpCity / larp, from beside this launcher)\n{}",
                           shown(first), shown(second), pick_question);
    }
    std::string report_of(const path& exe) const {
        return larp_city_report(pc, exe, exe.parent_path() / L"game_scarlett_master.exe",
                                exe.parent_path() / L"mods");
    }

    FakePc pc;
    // Beside the launcher before anything in its subfolders: a fixed order.
    path first = pc.add_runner(pc.launcher_folder() / L"larp.exe", larp_city);
    path second = pc.add_runner(pc.launcher_folder() / L"B\\larp.exe", larp_city, testing::unscanned_program_size);
};

}  // namespace zelk::console_testing
