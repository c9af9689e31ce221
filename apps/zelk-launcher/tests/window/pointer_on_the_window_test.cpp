// What a player meets with the pointer on the real window: "+ Add runner"
// through the system's own file dialog, the whole text of a cut line under
// the pointer, a click on a line that names a file showing it in Explorer,
// and the corner of the card with the versions. The pointer and the keys
// are xdotool's; the shots stay in build/tests/window-shots.
#include "gui/layout/card_layout.h"
#include "playing_on_screen.h"
#include "zelk/platform/windows_text.h"
#include "zelk/testing/temporary_folder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <thread>

namespace zelk::testing {
namespace {

using namespace std::chrono_literals;
using gui::Rect;

const Rect content = gui::card_content_rect(gui::card_rect(window_rect));

// The labels of the header's small buttons, left to right: the runs of
// their cyan text along the middle of the header row, right of "YOUR
// RUNNERS", a gap wider than a space between two of them.
std::vector<std::pair<int, int>> header_button_labels(const WindowShot& shot) {
    const Colour cyan = window_colours::cyan;
    std::vector<std::pair<int, int>> labels;
    int last = -100;
    for (int x = static_cast<int>(content.left) + 150; x < static_cast<int>(content.right); ++x) {
        bool text = false;
        for (int y = static_cast<int>(content.top) + 4; y < static_cast<int>(content.top) + 18 && !text; ++y)
            text = colour_distance(shot.at(x, y), cyan) <= 60;
        if (!text) continue;
        if (x - last > 10) labels.push_back({x, x});
        labels.back().second = x;
        last = x;
    }
    return labels;
}

// The open-file dialog of that process, once it shows.
std::optional<MessageBoxOnScreen> wait_for_dialog_of(DWORD process_id, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (auto dialog = find_message_box_of(process_id)) return dialog;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(200ms);
    }
}

// The file name box of an open-file dialog: Explorer style's combo box, or
// the old style's edit box.
HWND file_name_box(HWND dialog) {
    constexpr int explorer_style_name = 0x47c, old_style_name = 0x480;  // cmb13, edt1
    const HWND box = ::GetDlgItem(dialog, explorer_style_name);
    return box != nullptr ? box : ::GetDlgItem(dialog, old_style_name);
}

class AddRunnerOnScreen : public ::testing::Test, public LauncherOnScreen {
protected:
    // Six rows beside the launcher: the list shows three and a half.
    AddRunnerOnScreen() {
        for (const wchar_t* name : {L"Jaxe\\jaxe.exe", L"MiniXS\\MiniXS.exe", L"Victory\\victory.exe"})
            pc.add_runner(pc.launcher_folder().parent_path() / name);
    }
};

TEST_F(AddRunnerOnScreen, ChoosesThePickedProgramAndScrollsItsNewRowIntoView) {
    const auto picked = pc.add_runner(L"Picked\\darner.exe");
    PointerPutAway put_away;
    start();
    // This window's own first frames, not what the display may still show
    // of an earlier test's window: the fourth row's amber "INSTALL ONLY"
    // (Jaxe) peeks out at the list's bottom.
    const auto own_rows_show = [](const WindowShot& shot) {
        const auto tops = chosen_row_tops(shot);
        if (tops.size() != 1) return false;
        const float fourth = static_cast<float>(tops[0]) + 3 * row_pitch;
        return shot.count({content.right - 120, fourth + 8, content.right - 14, fourth + 28},
                          window_colours::amber, 60) >= 15;
    };
    const WindowShot first = shot_until("add-runner-before", own_rows_show, 60s);
    ASSERT_TRUE(own_rows_show(first)) << "not the six rows; the launcher " << ended_text() << first.where();
    const int first_top = chosen_row_tops(first).at(0);
    const auto labels = header_button_labels(first);
    ASSERT_EQ(labels.size(), 2u) << "not two small buttons in the header" << first.where();

    // "+ Add runner" is the left one; the system's dialog takes the program.
    click_at(window, (labels[0].first + labels[0].second) / 2, static_cast<int>(content.top) + 11);
    const auto dialog = wait_for_dialog_of(window.process_id, 60s);
    ASSERT_TRUE(dialog) << "no file dialog; the launcher " << ended_text() << shot("add-runner-no-dialog").where();
    EXPECT_EQ(dialog->title, L"Pick your runner's program (larp.exe, vodka.exe...)");
    // Typed into the dialog's file name box, clicked first; typing that lost
    // the foreground to another test's window is done again.
    const HWND name_box = file_name_box(dialog->box);
    ASSERT_NE(name_box, nullptr) << "the dialog has no file name box";
    for (int attempt = 0; attempt < 5 && text_of(name_box) != picked.native(); ++attempt) {
        ::SendMessageW(name_box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
        in_foreground_while(dialog->box, [&] {
            click_on(name_box);
            run_xdotool({"type", "--delay", "30", platform::utf8_from_wide(picked.native())});
        });
    }
    ASSERT_EQ(text_of(name_box), picked.native()) << shot("add-runner-typed").where();
    press_ok(*dialog);

    // The seventh row, chosen, wholly inside the list at its bottom.
    const auto seen = [&](const WindowShot& shot) {
        const auto tops = chosen_row_tops(shot);
        return tops.size() == 1 && tops[0] > first_top + 2 * row_pitch;
    };
    const WindowShot after = shot_until("add-runner-after", seen, 60s);
    const auto tops = chosen_row_tops(after);
    ASSERT_EQ(tops.size(), 1u) << "the chosen row is not in view" << after.where();
    EXPECT_GT(tops[0], first_top + 2 * row_pitch) << "the list did not scroll to the new row" << after.where();
    EXPECT_LE(tops[0] + 50, first_top + list_height) << "the new row is cut by the list's bottom" << after.where();
    EXPECT_GE(after.count({content.left + 12, tops[0] + 7.0f, content.left + 120, tops[0] + 25.0f},
                          window_colours::white, 60),
              20)
        << "no name in the new row" << after.where();
    EXPECT_FALSE(find_message_box_of(window.process_id)) << "the dialog stayed open";
}

// PLAY with the test build, the pointer resting on the newest activity line,
// "Runner started with the bundled Zelk host. Startup errors: {host log}",
// which the window shows cut.
using ReadingTheWindow = PlayingOnScreen;

// The message box's newest activity line under the one-line success
// message: 18 + 15 + 14 above the buttons' line, 58 above the content's bottom.
const int newest_activity_top = static_cast<int>(content.bottom) - 58 - 47;
const int on_that_line_x = static_cast<int>(content.left) + 60, on_that_line_y = newest_activity_top + 6;

// White text of the tooltip right of where the cut line and the success
// message end, above the buttons, where nothing else of the window is white.
int tooltip_text_pixels(const WindowShot& shot) {
    return shot.count({content.left + 300, static_cast<float>(on_that_line_y) + 8, content.right,
                       content.bottom - 58 - 12},
                      window_colours::white, 70);
}

TEST_F(ReadingTheWindow, ACutLineShowsWholeUnderThePointerHoldsTheCloseAndAClickShowsItsFile) {
    PointerPutAway put_away;
    auto environment = test_build_environment(account_for("newer"));
    environment[L"ZELK_LAUNCHER_TEST_PRESS"] = L"play";
    start(environment);
    // Resting there before the line comes: a player reads as it appears.
    point_at(window, on_that_line_x, on_that_line_y);
    ASSERT_EQ(wait_for_runner_starts(pc.local_app_data(), 1, 90s).size(), 1u)
        << "the runner was not started; the launcher " << ended_text();

    const WindowShot hovered =
        shot_until("hover-the-host-log", [](const WindowShot& shot) { return tooltip_text_pixels(shot) >= 40; }, 60s);
    ASSERT_GE(tooltip_text_pixels(hovered), 40) << "no whole text under the pointer" << hovered.where();
    // The close 6 s after the success message waits while the player reads:
    // waited for as the window's end, past those 6 s.
    EXPECT_FALSE(launcher->wait(8s)) << "the window closed under the reader's pointer";

    // The game has written its log by now; the click shows it selected.
    const auto host_log = pc.local_app_data() / L"larp\\logs\\zelk-host.log";
    write_file(host_log, "host: installed\n");
    std::set<DWORD> explorers_before;
    for (const auto& process : processes_named(L"explorer.exe")) explorers_before.insert(process.id);
    click_at(window, on_that_line_x, on_that_line_y);
    // Wine gives every new process its own SystemRoot: this is Wine's own
    // Explorer, found by what it was asked to show. Each new one that shows
    // something of this PC is ended: it holds the launcher's output, which
    // the launcher's end waits on. (Wine may start a desktop's Explorer for
    // another test at any moment: that one is left alone.)
    const std::wstring selected = L"/select,\"" + host_log.native() + L"\"";
    bool opened = false;
    std::string new_explorers;
    for (const auto deadline = std::chrono::steady_clock::now() + 60s;
         !opened && std::chrono::steady_clock::now() < deadline;) {
        new_explorers.clear();
        for (const auto& process : processes_named(L"explorer.exe")) {
            if (explorers_before.contains(process.id)) continue;
            new_explorers += platform::utf8_from_wide(process.command_line) + "\n";
            if (process.command_line.ends_with(selected)) opened = true;
        }
        if (!opened) std::this_thread::sleep_for(200ms);
    }
    for (const auto& process : processes_named(L"explorer.exe"))
        if (!explorers_before.contains(process.id) && process.command_line.find(pc.root().native()) != std::wstring::npos)
            end_process(process.id, process.image);
    EXPECT_TRUE(opened) << "no Explorer showing the host log; new ones: " << new_explorers;

    point_away();
    const auto ended = launcher->wait(90s);
    ASSERT_TRUE(ended) << "the window did not close once the pointer had moved on";
    EXPECT_EQ(ended->exit_code, 0u);
}

// The corner of the card, under the big buttons, right-aligned: the
// launcher's version, and once Zelk is installed its build beside it.
std::optional<int> corner_text_left(const WindowShot& shot) {
    const Colour muted = window_colours::muted;
    // Text of 11 px, centred in the card's margin of 18 under the contents.
    for (int x = static_cast<int>(content.left); x < static_cast<int>(content.right); ++x)
        for (int y = static_cast<int>(content.bottom) + 4; y < static_cast<int>(content.bottom) + 14; ++y)
            if (colour_distance(shot.at(x, y), muted) <= 50) return x;
    return std::nullopt;
}

TEST_F(ReadingTheWindow, TheCardsCornerShowsTheVersionAndOnceInstalledTheZelkBuild) {
    auto environment = test_build_environment(account_for("newer"));
    environment[L"ZELK_LAUNCHER_TEST_PRESS"] = L"install";
    start(environment);
    const WindowShot installed = shot_until(
        "corner-installed",
        [](const WindowShot& shot) {
            return shot.count(message_box_area(), window_colours::ok_green) >= 30;
        },
        90s);
    ASSERT_GE(installed.count(message_box_area(), window_colours::ok_green), 30)
        << "INSTALL ONLY did not succeed; the launcher " << ended_text() << installed.where();
    stop();

    // The same PC with Zelk taken away again: the version alone, once the
    // new window says "not yet" in amber under its three rows (the display
    // may show the old window's last frame for a moment).
    ASSERT_TRUE(std::filesystem::remove(pc.launcher_folder() / L"mods" / L"zelk.dll"));
    start();
    const auto says_not_yet = [](const WindowShot& shot) {
        const auto tops = chosen_row_tops(shot);
        return !tops.empty() && not_yet_pixels(shot, tops[0]) >= 15;
    };
    const auto version_only = shot_until("corner-version-only", says_not_yet, 60s);
    ASSERT_TRUE(says_not_yet(version_only)) << "no \"not yet\"; the launcher " << ended_text()
                                            << version_only.where();

    const auto version_left = corner_text_left(version_only);
    const auto build_left = corner_text_left(installed);
    ASSERT_TRUE(version_left) << "no version in the card's corner" << version_only.where();
    ASSERT_TRUE(build_left) << "no versions in the card's corner" << installed.where();
    // "Zelk Launcher 1.0.0" at 11 px is some 90 px wide; the build's
    // "   ·   Zelk build 9" beside it as much again.
    EXPECT_GT(content.right - *version_left, 60) << version_only.where();
    EXPECT_LT(content.right - *version_left, 150) << version_only.where();
    EXPECT_GT(*version_left - *build_left, 60) << "no build beside the version" << installed.where();
}

// INSTALL ONLY while another program named like a runner runs: the refusal's
// two lines, and below them the program with its process id.
TEST_F(ReadingTheWindow, ARefusalNamesTheRunningProgramBelowItsSentence) {
    BackgroundProgram other(idle_program_named(pc.path_of(L"Other"), L"Larp.exe"));
    auto environment = test_build_environment(account_for("newer"));
    environment[L"ZELK_LAUNCHER_TEST_PRESS"] = L"install";
    start(environment);
    const Colour red = window_colours::error_red;
    // The message's lines from the bottom, 15 apart, the last 33 above the
    // buttons' line; one may be as short as the end of a process id.
    const auto red_in_line = [&](const WindowShot& shot, int from_bottom) {
        const float top = content.bottom - 58 - 33 - 15.0f * static_cast<float>(from_bottom);
        return shot.count({content.left, top, content.right, top + 13}, red, 40) >= 3;
    };
    // The sentence alone takes two lines; what runs takes one or two more.
    const auto three_lines = [&](const WindowShot& shot) {
        return red_in_line(shot, 0) && red_in_line(shot, 1) && red_in_line(shot, 2);
    };
    const WindowShot refused = shot_until("refusal-names-the-runner", three_lines, 90s);
    for (int line = 0; line < 3; ++line)
        EXPECT_TRUE(red_in_line(refused, line)) << "no red text in the message's line " << line << " from the bottom"
                                                << refused.where();
    EXPECT_TRUE(launcher->running());
}

}  // namespace
}  // namespace zelk::testing
