// Programs nobody here wrote, with the real host loaded into them at their
// start as a runner loads it: Dear ImGui's own DirectX 11 example and
// vkd3d's Direct3D 12 triangle. Neither is the title, so the host's start-up
// ends "not installed", and the player must see why: the notice "Zelk is
// not running: ..." with the host log's path below it, at the bottom of the
// program's frames, for 20 seconds, wrapped to the frame's width so that
// all of it shows, while the program goes on presenting; the console still
// answers; the program ends cleanly when its window is closed.
#include "foreign_program.h"
#include "overlay_test_content.h"

#include "zelk/host_log/host_log.h"
#include "zelk/platform/windows_text.h"
#include "zelk/testing/screen.h"
#include "zelk/text/path_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <thread>

namespace zelk::host::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using vesk::gpu::testing::at;
using vesk::gpu::testing::Box;
using vesk::gpu::testing::cells_of;
using vesk::gpu::testing::char_height;
using vesk::gpu::testing::inked_cells;
using vesk::gpu::testing::looks_like;
using vesk::gpu::testing::panel_background;
using vesk::gpu::testing::panel_box;
using vesk::gpu::testing::pixels_of;
using vesk::gpu::testing::white;

const std::string no_title = "the title's file is named neither by LARP_GAME_EXE nor the command line";

struct ForeignCase {
    const char* name;
    const wchar_t* program;  // in build/tests/foreign-programs
    // Where its client area goes (right of the stand-in title's default
    // place; the launcher's window would cover it, but these tests hold the
    // runners' lock too), and the size it is given; the triangle's swap
    // chain keeps its 640 x 480 whatever the window does, so its window
    // keeps its size.
    int x, y;
    std::optional<SIZE> size;
    int frame_width, frame_height;
    // The rows "Zelk is not running: {reason}" takes in that frame:
    // (W - 16) / cw characters each, a row after the first two columns in.
    std::vector<std::string> reason_rows;
};

class ForeignPrograms : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignPrograms, ShowWhyZelkIsNotRunningAndGoOnPresenting) {
    const ForeignCase& foreign = GetParam();
    GameFolders folders;
    ForeignProgram program(foreign_run(folders, foreign_programs_folder() / foreign.program));

    const auto not_installed = program.wait_for_message("host: not installed: ", 120s);
    ASSERT_TRUE(not_installed.has_value()) << "the host did not start in the program";
    EXPECT_EQ(not_installed->message, "host: not installed: " + no_title);
    ASSERT_NE(program.wait_for_window(120s), nullptr);
    program.place_window(foreign.x, foreign.y, foreign.size);
    const RECT client = program.client();
    ASSERT_EQ(client.right - client.left, foreign.frame_width);
    ASSERT_EQ(client.bottom - client.top, foreign.frame_height);
    const auto shown = program.wait_for_message("overlay: 2 notices shown, 2 rows", 120s);
    ASSERT_TRUE(shown.has_value()) << "no notice drawn into the program's frames";

    // The console answers help as ever, and anything else with why.
    append_control_line(folders.control_file(), "c1 mod help");
    append_control_line(folders.control_file(), "c2 mod list");
    ASSERT_TRUE(program.wait_for_message("control c2 ", 60s).has_value()) << "the console was not answered";
    const auto help = answer_lines_of(program.log(), "c1");
    ASSERT_EQ(help.size(), 13u);
    EXPECT_EQ(help.front(), "control c1 | mod list                       the mods loaded, their ticks and commands");
    EXPECT_THAT(answer_lines_of(program.log(), "c2"), ElementsAre("control c2 error: Zelk is not running: " + no_title));

    // The rows: the reason's, then the log's (one row here). The notice is
    // as wide as the widest, its bottom at 7H/8, centred.
    const int width = foreign.frame_width, height = foreign.frame_height;
    const int ch = char_height(height), cw = ch / 2, rh = ch + 2;
    std::vector<std::string> rows = foreign.reason_rows;
    rows.push_back("See the host log: " + text::utf8_of_path(folders.host_log()));
    ASSERT_LE(static_cast<int>(rows.back().size()), (width - 16) / cw) << "the log's path takes more than a row";
    int columns = 0;
    for (const auto& row : rows) columns = std::max(columns, static_cast<int>(row.size()));
    ASSERT_LE(columns * cw + 16, width);
    const int row_count = static_cast<int>(rows.size());
    const Box notice = panel_box(2, columns, row_count, width, height);
    // Frames of the new size come once the program has taken it.
    const auto notice_in = [&](const zelk::testing::Screenshot& shot) {
        return looks_like(shot.at(notice.x, notice.y), panel_background) &&
               looks_like(shot.at(notice.x + notice.width - 1, notice.y + notice.height - 1), panel_background) &&
               !looks_like(shot.at(notice.x + 2, notice.y + notice.height), panel_background);
    };
    const std::string name = std::string("foreign-") + foreign.name;
    auto shot = zelk::testing::take_screenshot(zelk::testing::window_shots_folder() / (name + "-notice.png"), client);
    for (const auto until = std::chrono::steady_clock::now() + 60s;
         !notice_in(shot) && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(200ms);
        shot = zelk::testing::take_screenshot(zelk::testing::window_shots_folder() / (name + "-notice.png"), client);
    }
    for (const auto& [x, y] : {std::pair{notice.x, notice.y}, {notice.x + notice.width - 1, notice.y},
                              {notice.x, notice.y + notice.height - 1},
                              {notice.x + notice.width - 1, notice.y + notice.height - 1}})
        EXPECT_TRUE(looks_like(shot.at(x, y), panel_background)) << "the notice's corner " << at(x, y, shot.at(x, y));
    EXPECT_EQ(notice.y + notice.height, 7 * height / 8);
    EXPECT_FALSE(looks_like(shot.at(notice.x + 2, notice.y + notice.height), panel_background, 6))
        << "the program's own picture below the notice";
    if (notice.width < width) {
        EXPECT_EQ(notice.x, (width - notice.width) / 2);
        EXPECT_FALSE(looks_like(shot.at(notice.x - 1, notice.y + 2), panel_background, 6)) << "left of the notice";
    }
    // Every character's cell of each row holds ink, every space's none: the
    // rows read as the layout composes them.
    EXPECT_EQ(inked_cells(shot, notice, row_count, columns, height), cells_of(rows, columns))
        << "the notice's rows: " << ::testing::PrintToString(rows);
    EXPECT_EQ(pixels_of(shot, {notice.x + 8, notice.y + 8 + row_count * rh, notice.width - 16, 2}, white), 0)
        << "nothing below the last row";

    // The program goes on presenting: its frames lose the notice once the
    // notice's 20 seconds have passed. Gone for good: in three shots in a
    // row (the display may show the window's own surface for a moment after
    // it was moved, until the program's next frame covers it).
    const auto gone_in = [&](const zelk::testing::Screenshot& frame) {
        return !looks_like(frame.at(notice.x + 1, notice.y + 1), panel_background, 6);
    };
    // A shot is taken by the time `import` returns: a frame without the
    // notice in it means the notice had gone by then.
    std::int64_t gone_by_us = 0;
    int shots_without = 0;
    for (const auto until = std::chrono::steady_clock::now() + 90s;
         shots_without < 3 && std::chrono::steady_clock::now() < until;) {
        const auto later = zelk::testing::take_screenshot(zelk::testing::window_shots_folder() / (name + "-after.png"), client);
        const auto taken_by_us = host_log::now_unix_microseconds();
        if (!gone_in(later)) {
            shots_without = 0;
        } else if (shots_without++ == 0) {
            gone_by_us = taken_by_us;
        }
        std::this_thread::sleep_for(500ms);
    }
    ASSERT_EQ(shots_without, 3) << "the notice stayed, or the program stopped presenting";
    EXPECT_GE(gone_by_us - shown->time_us, 19'500'000) << "the notice went before its 20 seconds";

    // Closed as a player closes it, it ends by itself, with its own exit code.
    const auto ended = program.close(60s);
    ASSERT_TRUE(ended.has_value()) << "the program did not end when its window was closed";
    EXPECT_EQ(ended->exit_code, 0u) << fmt::format("it ended with {:#x}", ended->exit_code);
    std::vector<std::string> errors;
    for (const auto& line : program.log())
        if (line.level == "ERROR") errors.push_back(line.message);
    EXPECT_THAT(errors, ElementsAre("host: not installed: " + no_title));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ForeignPrograms,
    ::testing::Values(
        // 100 columns: the reason's 92 characters in one row.
        ForeignCase{"imgui_directx11", L"example_win32_directx11.exe", 872, 0, SIZE{720, 405}, 720, 405,
                    {"Zelk is not running: the title's file is named neither by LARP_GAME_EXE nor the command line"}},
        // 89 columns.
        ForeignCase{"vkd3d_triangle_directx12", L"triangle.exe", 952, 0, std::nullopt, 640, 480,
                    {"Zelk is not running: the title's file is named neither by LARP_GAME_EXE nor the command", "  line"}}),
    [](const ::testing::TestParamInfo<ForeignCase>& foreign) { return std::string(foreign.param.name); });

}  // namespace
}  // namespace zelk::host::testing
