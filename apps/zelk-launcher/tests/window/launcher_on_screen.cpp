#include "launcher_on_screen.h"

#include "gui/layout/card_layout.h"
#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/path_text.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace zelk::testing {
namespace {

using namespace std::chrono_literals;

// Ends the process with this id if it still shows the launcher's window (an
// id the system has since given to another process is left alone).
void end_process_with_window(DWORD process_id) {
    const auto shown = find_launcher_window();
    if (!shown || shown->process_id != process_id) return;
    const platform::UniqueHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process_id));
    if (!process) return;
    ::TerminateProcess(process.get(), 1);
    ::WaitForSingleObject(process.get(), 10000);
}

}  // namespace

std::string shown_colour(Colour colour) { return fmt::format("({}, {}, {})", colour.r, colour.g, colour.b); }

WindowShot::WindowShot(Screenshot shot, const WindowOnScreen& window, std::filesystem::path file)
    : shot_(std::move(shot)), left_(window.client.left), top_(window.client.top), file_(std::move(file)) {}

Colour WindowShot::at(int x, int y) const { return shot_.at(left_ + x, top_ + y); }

Colour WindowShot::at(gui::Point point) const {
    return at(static_cast<int>(std::floor(point.x)), static_cast<int>(std::floor(point.y)));
}

int WindowShot::count(gui::Rect area, Colour colour, int tolerance) const {
    int found = 0;
    for (int y = static_cast<int>(area.top); y < static_cast<int>(area.bottom); ++y)
        for (int x = static_cast<int>(area.left); x < static_cast<int>(area.right); ++x)
            if (colour_distance(at(x, y), colour) <= tolerance) ++found;
    return found;
}

std::string WindowShot::where() const { return "; see " + text::utf8_of_path(file_); }

// The vertical runs of accent pixels, a row's height, down the card
// content's left edge, where a chosen row has its border.
std::vector<int> chosen_row_tops(const WindowShot& shot) {
    const gui::Rect content = gui::card_content_rect(gui::card_rect(window_rect));
    const int x = static_cast<int>(content.left);
    const Colour accent = window_colours::accent;
    std::vector<int> tops;
    int run = 0;
    for (int y = static_cast<int>(content.top); y < 420; ++y) {
        if (colour_distance(shot.at(x, y), accent) <= 40 || colour_distance(shot.at(x + 1, y), accent) <= 40) {
            ++run;
            continue;
        }
        if (run >= 25) tops.push_back(y - run);
        run = 0;
    }
    return tops;
}

gui::Rect message_box_area() {
    const gui::Rect content = gui::card_content_rect(gui::card_rect(window_rect));
    const float buttons = content.bottom - 58;
    return {content.left, buttons - 92, content.right, buttons - 12};
}

int not_yet_pixels(const WindowShot& shot, int first_row_top) {
    const gui::Rect content = gui::card_content_rect(gui::card_rect(window_rect));
    const float list_bottom = static_cast<float>(first_row_top) + 3 * row_pitch;
    // Small text is mostly edge: its colour shows within a wider tolerance.
    return shot.count({content.left, list_bottom, content.right, list_bottom + 70}, window_colours::amber, 60);
}

LauncherOnScreen::LauncherOnScreen() {
    pc.add_runner(pc.launcher_folder() / L"larp.exe", {"LARP_NO_MODS"});
    pc.add_runner(pc.launcher_folder() / L"vodka.exe");
    pc.add_runner(pc.launcher_folder() / L"Foxhound.exe");
    pc.add_game(pc.launcher_folder());
}

LauncherOnScreen::~LauncherOnScreen() {
    if (launcher && window.process_id != 0 && window.process_id != launcher->id())
        end_process_with_window(window.process_id);
}

void LauncherOnScreen::start(std::map<std::wstring, std::optional<std::wstring>> environment,
                             bool through_batch_file) {
    ASSERT_FALSE(find_launcher_window()) << "another \"Zelk Launcher\" window is open";
    environment.emplace(L"ZELK_LAUNCHER_TEST_PRESS", std::nullopt);
    launcher = pc.start_launcher({.environment = environment, .through_batch_file = through_batch_file});
    auto found = wait_for_launcher_window(*launcher, 90s);
    ASSERT_TRUE(found) << "no \"Zelk Launcher\" window; the launcher " << ended_text();
    window = *found;
}

std::string LauncherOnScreen::ended_text() {
    const auto result = launcher->wait(0ms);
    if (!result) return "still runs";
    return fmt::format("ended with exit code {}: {}{}", result->exit_code, result->standard_output,
                       result->standard_error);
}

void LauncherOnScreen::stop() {
    launcher->end();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (find_launcher_window() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
    launcher.reset();
}

void LauncherOnScreen::reshape(int x, int y, int width, int height, UINT flags) {
    ::SetWindowPos(window.window, nullptr, x, y, width, height, flags | SWP_NOZORDER | SWP_NOACTIVATE);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto found = find_launcher_window()) {
            window = *found;
            if (window.client.right - window.client.left != client_width) return;
        }
        std::this_thread::sleep_for(200ms);
    }
}

WindowShot LauncherOnScreen::shot(const std::string& name) {
    const auto file = window_shots_folder() / platform::wide_from_utf8(name + ".png");
    return WindowShot(take_screenshot(file), window, file);
}

WindowShot LauncherOnScreen::shot_until(const std::string& name, const std::function<bool(const WindowShot&)>& seen,
                                        std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        WindowShot taken = shot(name);
        if (seen(taken) || std::chrono::steady_clock::now() >= deadline || !launcher->running()) return taken;
        std::this_thread::sleep_for(1s);
    }
}

std::optional<WindowShot> LauncherOnScreen::shot_once_a_row_is_chosen(const std::string& name) {
    WindowShot taken = shot_until(name, [](const WindowShot& shown) { return !chosen_row_tops(shown).empty(); }, 60s);
    if (chosen_row_tops(taken).empty()) return std::nullopt;
    return taken;
}

}  // namespace zelk::testing
