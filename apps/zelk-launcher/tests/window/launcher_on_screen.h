// The real launcher on a fake PC with three runners, and what the X display
// shows of it: the mixin of the window tests' fixtures.
#pragma once

#include "gui/layout/shapes.h"
#include "window_on_screen.h"
#include "zelk/testing/fake_pc.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelk::testing {

inline constexpr int client_width = 980, client_height = 640;
inline constexpr gui::Rect window_rect{0, 0, client_width, client_height};
// The runner list: a row and the gap under it, and the list at its tallest.
inline constexpr float row_pitch = 54, list_height = 196;

// The window's palette as the screen shows it.
namespace window_colours {
inline constexpr Colour accent{255, 46, 147}, cyan{46, 242, 255}, muted{185, 168, 214}, ok_green{93, 255, 156},
    error_red{255, 85, 102}, amber{255, 194, 77}, white{255, 255, 255};
}  // namespace window_colours
std::string shown_colour(Colour colour);

// The window's part of a screenshot, in client coordinates.
class WindowShot {
public:
    WindowShot(Screenshot shot, const WindowOnScreen& window, std::filesystem::path file);

    [[nodiscard]] Colour at(int x, int y) const;
    [[nodiscard]] Colour at(gui::Point point) const;
    // Pixels of the rectangle within `tolerance` of the colour.
    [[nodiscard]] int count(gui::Rect area, Colour colour, int tolerance = 30) const;
    // "; see <the PNG>", for failure messages.
    [[nodiscard]] std::string where() const;

private:
    Screenshot shot_;
    int left_;
    int top_;
    std::filesystem::path file_;
};

// The tops of the chosen runner row's accent border (one when a row is
// chosen).
std::vector<int> chosen_row_tops(const WindowShot& shot);
// The message box's area: above the buttons, under the status panel.
gui::Rect message_box_area();
// The amber pixels of the "not yet" under the fixture's three rows, the
// first at `first_row_top`, which a PC without Zelk shows.
int not_yet_pixels(const WindowShot& shot, int first_row_top);

class LauncherOnScreen {
protected:
    // Beside the launcher: a LarpCity larp, VODKA and an OceanDrive build,
    // and the game.
    LauncherOnScreen();
    // Started through cmd, the launcher is cmd's child: it is ended first,
    // by the id of the window's process, so that nothing of the run stays.
    ~LauncherOnScreen();

    // Starts the launcher with no arguments and waits for its window.
    void start(std::map<std::wstring, std::optional<std::wstring>> environment = {}, bool through_batch_file = false);
    // "still runs", or how the launcher ended.
    std::string ended_text();
    // Ends the launcher and waits until its window has gone from the display.
    void stop();
    // Asks for the window's place and outer size (SetWindowPos's, with its
    // flags; the order and activation are kept) and waits until the client
    // area is no longer 980 wide; `window` then has where it lies.
    void reshape(int x, int y, int width, int height, UINT flags);

    WindowShot shot(const std::string& name);
    // Screenshots until `seen` holds, the time is up or the launcher ended;
    // the last one.
    WindowShot shot_until(const std::string& name, const std::function<bool(const WindowShot&)>& seen,
                          std::chrono::seconds limit);
    // Screenshots until the scan has chosen a row.
    std::optional<WindowShot> shot_once_a_row_is_chosen(const std::string& name);

    FakePc pc;
    std::unique_ptr<StartedProgram> launcher;
    WindowOnScreen window;
};

}  // namespace zelk::testing
