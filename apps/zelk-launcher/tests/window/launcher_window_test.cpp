// The real zelk-launcher.exe, started with no arguments on a fake PC under
// Wine and Xvfb, seen the way a user sees it: through screenshots of the X
// display (kept in build/tests/window-shots). Where the scene's parts go
// comes from the window's own geometry (gui/layout, tested on its own);
// these tests check that the painted pixels follow it.
#include "gui/layout/backdrop_geometry.h"
#include "gui/layout/card_layout.h"
#include "launcher_on_screen.h"
#include "zelk/platform/windows_text.h"
#include "zelk/testing/build_layout.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <thread>

namespace zelk::testing {
namespace {

using namespace std::chrono_literals;
using gui::Point;
using gui::Rect;
using gui::Rgba;

// A premultiplied colour laid over what is behind it.
Colour over(Rgba front, Colour behind) {
    const double keep = 1.0 - front.a / 255.0;
    return {static_cast<int>(std::lround(front.r + behind.r * keep)),
            static_cast<int>(std::lround(front.g + behind.g * keep)),
            static_cast<int>(std::lround(front.b + behind.b * keep))};
}

// The sky at the centre of pixel row y: each band's gradient, a later band
// over the half pixel it shares with the one before.
Colour sky_at(int y) {
    const auto scene = gui::scene_of(window_rect);
    const double centre = y + 0.5;
    Colour colour;
    for (const gui::GradientBand& band : gui::sky_bands(scene)) {
        if (centre < band.rect.top || centre >= band.rect.bottom) continue;
        const double f = (centre - band.rect.top) / band.rect.height();
        const auto mix = [&](int top, int bottom) { return static_cast<int>(std::lround(top + (bottom - top) * f)); };
        colour = {mix(band.top.r, band.bottom.r), mix(band.top.g, band.bottom.g), mix(band.top.b, band.bottom.b)};
    }
    return colour;
}

bool clear_of_stars(int x, int y) {
    for (const gui::Star& star : gui::stars(gui::scene_of(window_rect), 0))
        if (std::hypot(x + 0.5 - star.centre.x, y + 0.5 - star.centre.y) <= 3) return false;
    return true;
}

// Inside the sun's triangle fan: the centre's colour blended towards the
// rim's, whose colour follows its height.
Colour sun_fan_colour(const gui::Scene& scene, Point point) {
    const double dx = point.x - scene.sun_centre.x, dy = point.y - scene.sun_centre.y;
    const double reach = std::hypot(dx, dy) / scene.sun_radius;
    const double q = (1 + dy / std::hypot(dx, dy)) / 2;
    const double rim_green = 224 - 163 * q, rim_blue = 90 + 49 * q;
    return {255, static_cast<int>(std::lround(143 + (rim_green - 143) * reach)),
            static_cast<int>(std::lround(115 + (rim_blue - 115) * reach))};
}

// A point of a palm's trunk curve (a quadratic Bézier from its base).
Point trunk_point(Point base, float size, float lean, float u) {
    const Point control{base.x + 0.15f * lean * size, base.y - 0.55f * size};
    const Point top{base.x + lean * size, base.y - size};
    const auto lerp = [](Point a, Point b, float k) { return a + (b - a) * k; };
    return lerp(lerp(base, control, u), lerp(control, top, u), u);
}

class LauncherWindowOnScreen : public ::testing::Test, public LauncherOnScreen {};

TEST_F(LauncherWindowOnScreen, ShowsTheSceneTheCardThreeRunnersAndTheButtons) {
    start();
    EXPECT_EQ(window.title, L"Zelk Launcher");
    EXPECT_EQ(window.client.right - window.client.left, client_width);
    EXPECT_EQ(window.client.bottom - window.client.top, client_height);
    EXPECT_EQ(x_window_size("Zelk Launcher"), fmt::format("{}x{}", client_width, client_height));

    const auto found = shot_once_a_row_is_chosen("three-runners");
    ASSERT_TRUE(found) << "no runner row was chosen within 60 s; the launcher " << ended_text();
    const WindowShot& shot = *found;
    const auto scene = gui::scene_of(window_rect);

    // The sky bands: above the card and down the strip left of it to the
    // horizon, away from the title and the stars; then the horizon line.
    for (auto [x, y] : {std::pair{400, 8}, {420, 40}, {440, 75}, {6, 200}, {6, 320}, {6, 420}, {6, 444}}) {
        while (!clear_of_stars(x, y)) x += 7;
        EXPECT_LE(colour_distance(shot.at(x, y), sky_at(y)), 3)
            << fmt::format("the sky at ({}, {}) is {}, not about {}", x, y, shown_colour(shot.at(x, y)),
                           shown_colour(sky_at(y)))
            << shot.where();
    }
    const int horizon = static_cast<int>(scene.horizon);
    EXPECT_LE(colour_distance(shot.at(6, horizon), window_colours::accent), 8)
        << "the horizon line is " << shown_colour(shot.at(6, horizon)) << shot.where();

    // The sun's fan, left of its centre and above the stripes, where no
    // palm reaches.
    const Point sun_point{scene.sun_centre.x - 0.55f * scene.sun_radius, scene.sun_centre.y - 0.45f * scene.sun_radius};
    EXPECT_LE(colour_distance(shot.at(sun_point), sun_fan_colour(scene, sun_point)), 4)
        << "the sun is " << shown_colour(shot.at(sun_point)) << ", not about "
        << shown_colour(sun_fan_colour(scene, sun_point)) << shot.where();

    // The palm trunks, in their silhouette colour; the trunks do not sway.
    for (const auto& [base, size, lean] : {std::tuple{Point{scene.window.right - 40, scene.window.bottom + 6},
                                                      0.78f * client_height, -0.22f},
                                           std::tuple{Point{scene.window.width() * 0.66f, scene.window.bottom + 6},
                                                      0.52f * client_height, 0.28f}}) {
        const Point trunk = trunk_point(base, size, lean, 1.5f / 18);
        EXPECT_LE(colour_distance(shot.at(trunk), {9, 0, 20}), 3)
            << "the palm trunk at (" << trunk.x << ", " << trunk.y << ") is " << shown_colour(shot.at(trunk))
            << shot.where();
    }

    // The title in the accent over its cyan shadow, and the cyan tagline.
    EXPECT_GE(shot.count({30, 22, 300, 90}, window_colours::accent), 300) << "no ZELK title" << shot.where();
    EXPECT_GE(shot.count({30, 22, 300, 95}, {39, 206, 217}, 40), 20) << "no title shadow" << shot.where();
    EXPECT_GE(shot.count({34, 94, 400, 112}, window_colours::cyan), 50) << "no tagline" << shot.where();

    // The card's translucent fill over the sky, between the status panel
    // and the message box.
    for (auto [x, y] : {std::pair{300, 405}, {450, 420}}) {
        const Colour expected = over({9, 2, 23, 226}, sky_at(y));
        EXPECT_LE(colour_distance(shot.at(x, y), expected), 4)
            << fmt::format("the card at ({}, {}) is {}, not about {}", x, y, shown_colour(shot.at(x, y)),
                           shown_colour(expected))
            << shot.where();
    }

    // Three rows, the first chosen (the only accent border), each with a
    // white name and a green READY tag at its right end; "not yet" in amber
    // under them, since nothing is installed.
    const std::vector<int> tops = chosen_row_tops(shot);
    ASSERT_EQ(tops.size(), 1u) << "not exactly one chosen row" << shot.where();
    const Rect content = gui::card_content_rect(gui::card_rect(window_rect));
    const float row_right = content.right - 14;
    for (int row = 0; row < 3; ++row) {
        const float top = static_cast<float>(tops[0]) + row * row_pitch;
        EXPECT_GE(shot.count({content.left + 12, top + 7, content.left + 200, top + 25}, window_colours::white, 60), 20)
            << "no name in row " << row << shot.where();
        EXPECT_GE(shot.count({row_right - 100, top + 6, row_right, top + 30}, window_colours::ok_green), 20)
            << "no READY tag in row " << row << shot.where();
    }
    EXPECT_GE(not_yet_pixels(shot, tops[0]), 15) << "no \"not yet\"" << shot.where();

    // The buttons, all enabled: PLAY's body below its sheen is the accent
    // moved 35 % towards deep pink; the others' borders in their colours.
    const gui::ButtonRow buttons = gui::button_row(content.left, content.right, content.bottom - 58);
    const Point play_body{buttons.play.left + 14, buttons.play.bottom - 8};
    EXPECT_LE(colour_distance(shot.at(play_body), {228, 36, 133}), 6)
        << "PLAY's body is " << shown_colour(shot.at(play_body)) << shot.where();
    for (const auto& [rect, colour, name] : {std::tuple{buttons.install_only, window_colours::cyan, "INSTALL ONLY"},
                                             std::tuple{buttons.mods_folder, window_colours::muted, "MODS FOLDER"}}) {
        const Point border{std::ceil(rect.left), rect.centre().y};
        EXPECT_LE(colour_distance(shot.at(border), colour), 30)
            << name << "'s border is " << shown_colour(shot.at(border)) << shot.where();
    }

    EXPECT_FALSE(std::filesystem::exists(pc.settings_file())) << "the window wrote its settings without any action";
    EXPECT_TRUE(launcher->running());
}

TEST_F(LauncherWindowOnScreen, ATestPressOfAnotherLetterCaseDoesNothing) {
    // Should it press, the test build asks a loopback address where nothing
    // listens: never the product's release site.
    pc.use_launcher_build(test_launcher_folder());
    start({{L"ZELK_LAUNCHER_TEST_PRESS", L"Play"}, {L"ZELK_TEST_RELEASE_ORIGIN", L"https://127.0.0.2"}});
    const auto chosen = shot_once_a_row_is_chosen("press-Play");
    ASSERT_TRUE(chosen) << "no runner row was chosen; the launcher " << ended_text();
    // The scan's result chooses the row and fires the test press in the same
    // step of one frame, and a press writes the settings and sets the busy
    // line before that frame is drawn: the shot that shows the chosen row
    // would show them too.
    EXPECT_FALSE(std::filesystem::exists(pc.settings_file())) << "an action started: the settings file was written";
    EXPECT_EQ(chosen->count(message_box_area(), window_colours::amber), 0) << "a busy line" << chosen->where();
    EXPECT_EQ(chosen->count(message_box_area(), window_colours::error_red), 0)
        << "an action's failure" << chosen->where();
    EXPECT_TRUE(launcher->running()) << "the window closed by itself";
}

TEST_F(LauncherWindowOnScreen, APlayThatFailsSavesTheChoiceShowsTheErrorAndStaysOpen) {
    // Nothing is installed and no release can be reached: PLAY fails. The
    // test build asks an address where nothing listens, so the failure
    // comes at once and never from the network of the machine.
    pc.use_launcher_build(test_launcher_folder());
    start({{L"ZELK_LAUNCHER_TEST_PRESS", L"play"}, {L"ZELK_TEST_RELEASE_ORIGIN", L"https://127.0.0.2"}});
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!std::filesystem::exists(pc.settings_file()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(std::filesystem::exists(pc.settings_file())) << "PLAY was not pressed; the launcher " << ended_text();
    const auto saved = nlohmann::json::parse(read_file(pc.settings_file()));
    EXPECT_EQ(saved["larp"], json_path(pc.launcher_folder() / L"larp.exe"));

    const Colour red = window_colours::error_red;
    const WindowShot failed = shot_until(
        "play-fails", [&](const WindowShot& taken) { return taken.count(message_box_area(), red) >= 30; }, 60s);
    EXPECT_GE(failed.count(message_box_area(), red), 30) << "no failure message" << failed.where();
    // A successful PLAY closes the window 6 s after its message; a failed
    // one never does. Waited for as the window's end, past those 6 s.
    EXPECT_FALSE(launcher->wait(8s)) << "a failed PLAY closed the window";
}

// Without a folder for its settings the window cannot start. Double-clicked
// the launcher has no console to say why: a message box does, and the
// launcher ends with exit code 1 once the player has pressed OK. From a
// command prompt it says it there, as the console face says its errors.
struct CannotStartCase {
    const char* name;
    std::optional<std::wstring> local_app_data;
    bool through_batch_file;
    std::string reason;
};

class WindowThatCannotStart : public LauncherWindowOnScreen, public ::testing::WithParamInterface<CannotStartCase> {};

TEST_P(WindowThatCannotStart, SaysWhyAndEndsWithExitCodeOne) {
    launcher = pc.start_launcher({.environment = {{L"LOCALAPPDATA", GetParam().local_app_data}},
                                  .through_batch_file = GetParam().through_batch_file});
    const std::string reason = "The window cannot start: " + GetParam().reason;
    std::optional<ProgramResult> result;
    if (GetParam().through_batch_file) {
        // The message box would come before the end: none may show meanwhile.
        while (!(result = launcher->wait(100ms))) EXPECT_FALSE(a_launcher_message_box_shows()) << "a message box";
        EXPECT_EQ(result->exit_code, 1u);
        EXPECT_EQ(result->standard_output, "");
        EXPECT_EQ(result->standard_error, "Zelk Launcher: " + reason + "\n");
        return;
    }
    std::optional<MessageBoxOnScreen> box;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!(box = find_message_box_of(launcher->id())) && launcher->running() &&
           std::chrono::steady_clock::now() < deadline) {
        EXPECT_FALSE(find_launcher_window()) << "a window opened";
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(box) << "no message box; the launcher " << ended_text();
    EXPECT_EQ(box->title, L"Zelk Launcher");
    EXPECT_EQ(platform::utf8_from_wide(box->text), reason);
    take_screenshot(window_shots_folder() / platform::wide_from_utf8(fmt::format("cannot-start-{}.png", GetParam().name)));
    EXPECT_TRUE(launcher->running()) << "the launcher ended before the player read the box";
    press_ok(*box);
    result = launcher->wait(60s);
    ASSERT_TRUE(result) << "the launcher did not end once OK was pressed";
    EXPECT_EQ(result->exit_code, 1u);
    EXPECT_EQ(result->standard_output + result->standard_error, "");
    EXPECT_FALSE(find_launcher_window());
}

const std::string relative_reason =
    "LOCALAPPDATA, the folder where the launcher keeps its settings, is \"Users\\player\\AppData\\Local\", which "
    "is not a full path.";
const std::string unset_reason = "LOCALAPPDATA, the folder where the launcher keeps its settings, is not set.";

INSTANTIATE_TEST_SUITE_P(
    Starts, WindowThatCannotStart,
    ::testing::Values(CannotStartCase{"DoubleClickedWithoutLocalAppData", std::nullopt, false, unset_reason},
                      CannotStartCase{"DoubleClickedWithARelativeLocalAppData", L"Users\\player\\AppData\\Local",
                                      false, relative_reason},
                      CannotStartCase{"FromACommandPromptWithARelativeLocalAppData",
                                      L"Users\\player\\AppData\\Local", true, relative_reason}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Double-clicked, the launcher is alone on the console made for it and lets
// it go; from a command prompt it shares the prompt's console and keeps it.
struct ConsoleCase {
    const char* name;
    bool through_batch_file;
    bool keeps_console;
};

class ConsoleOfTheWindow : public LauncherWindowOnScreen, public ::testing::WithParamInterface<ConsoleCase> {};

ProgramResult probe_console_of(DWORD process_id) {
    return run_program({.program = tests_folder() / L"console_probe.exe", .arguments = {std::to_wstring(process_id)}});
}

// The process ids that the probe found on the console.
std::vector<DWORD> attached_ids(const ProgramResult& probe) {
    std::istringstream lines(probe.standard_output);
    std::vector<DWORD> ids;
    for (DWORD id = 0; lines >> id;) ids.push_back(id);
    return ids;
}

bool is_attached(const ProgramResult& probe, DWORD process_id) {
    const std::vector<DWORD> ids = attached_ids(probe);
    return std::ranges::find(ids, process_id) != ids.end();
}

TEST_P(ConsoleOfTheWindow, IsKeptOnlyWhenShared) {
    start({}, GetParam().through_batch_file);
    const ProgramResult probe = probe_console_of(window.process_id);
    if (!GetParam().keeps_console) {
        EXPECT_EQ(probe.exit_code, 2u) << "the launcher still has a console: " << probe.standard_output;
        return;
    }
    ASSERT_EQ(probe.exit_code, 0u) << "the launcher let its console go: " << probe.standard_error;
    EXPECT_TRUE(is_attached(probe, window.process_id))
        << "process " << window.process_id << " is not among " << probe.standard_output;
}

INSTANTIATE_TEST_SUITE_P(Starts, ConsoleOfTheWindow,
                         ::testing::Values(ConsoleCase{"DoubleClicked", false, false},
                                           ConsoleCase{"FromACommandPrompt", true, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// What makes the probe's "no console" mean something: a program that keeps
// the console it was started with is found on it.
TEST(ConsoleProbe, FindsAProgramThatKeepsItsConsole) {
    StartedProgram idle({.program = stand_ins_folder() / L"idle_program.exe", .arguments = {L"60"}});
    // Probed until the new process shows on its console, for as long as
    // only a hang would take.
    ProgramResult probe = probe_console_of(idle.id());
    for (const auto until = std::chrono::steady_clock::now() + 30s;
         !(probe.exit_code == 0 && is_attached(probe, idle.id())) && std::chrono::steady_clock::now() < until;)
        probe = probe_console_of(idle.id());
    ASSERT_EQ(probe.exit_code, 0u) << probe.standard_error;
    EXPECT_TRUE(is_attached(probe, idle.id())) << "process " << idle.id() << " is not among " << probe.standard_output;
}

}  // namespace
}  // namespace zelk::testing
