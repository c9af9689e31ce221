// The window tests that press PLAY or INSTALL ONLY: the test build of the
// launcher on the fake PC, installing from the release site stand-in, with
// the runner stand-in as the LarpCity larp.exe beside it and a game that
// only waits; what the runner started is ended after each test.
#pragma once

#include "launcher_on_screen.h"
#include "zelk/testing/background_program.h"
#include "zelk/testing/build_layout.h"
#include "zelk/testing/release_site_stand_in.h"
#include "zelk/testing/runner_stand_ins.h"

#include <filesystem>

namespace zelk::testing {

class PlayingOnScreen : public ReleaseSiteTest, public LauncherOnScreen {
protected:
    void SetUp() override {
        ReleaseSiteTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        pc.use_launcher_build(test_launcher_folder());
        runner = runner_stand_in_at(pc.launcher_folder() / L"larp.exe", {"LARP_NO_MODS"});
        game = idle_program_named(pc.launcher_folder(), L"game_scarlett_master.exe");
    }
    void TearDown() override { end_recorded_processes(runner_starts(pc.local_app_data())); }

    std::filesystem::path runner;
    std::filesystem::path game;
};

}  // namespace zelk::testing
