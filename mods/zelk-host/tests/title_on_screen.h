// The stand-in title left running (title_run.h's RunningTitle) with its
// window watched on the X display: the window and swap chain wait until the
// test shows them, then screenshots of the client area, a resize, and the
// title's record as it grows. The window opens at the right of the display,
// where no other test's window goes, so these tests hold the display lock
// `zelk_overlay_screen`.
#pragma once

#include "title_run.h"

#include "zelk/testing/screen.h"

#include <windows.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace zelk::host::testing {

struct ScreenRun {
    std::wstring graphics = L"d3d11";  // or d3d12
    int width = 560, height = 315;     // the client area
    std::wstring back_buffer = L"r8g8b8a8";
    bool legacy_swap_chain = false;
    // A chain description of the stand-in title by name; empty: the
    // graphics interface's default.
    std::wstring swap_chain;
    // Another copy of the title (named so by LARP_GAME_EXE too); default
    // the one in the game folder.
    std::optional<std::filesystem::path> program;
};

// Game folders with the overlay's and input's test mod in place of the
// sample client.
class ProbeFolders : public GameFolders {
public:
    ProbeFolders() { add_test_mod(L"overlay_probe", mods_folder() / L"zelk.dll"); }
};

class TitleOnScreen {
public:
    TitleOnScreen(const GameFolders& folders, const ScreenRun& screen,
                  std::map<std::wstring, std::optional<std::wstring>> more_environment = {});

    RunningTitle& title() { return title_; }

    // The first record event of that name in this run (or since the time
    // given, in host log microseconds); nothing when it did not come within
    // the limit.
    std::optional<nlohmann::json> wait_for_event(const std::string& name,
                                                 std::chrono::milliseconds limit = std::chrono::seconds(90),
                                                 std::optional<std::int64_t> since_us = std::nullopt) const;

    // Lets the title make its window and swap chain, and waits until it
    // has presented into them for a while.
    void show_screen();
    // The client area takes this size; the swap chain's buffers follow,
    // with the buffer count and format named too, if any ("buffers=3
    // format=r10g10b10a2": ResizeBuffers with that count and format).
    void resize(int width, int height, const std::string& buffers_and_format = "");

    HWND window() const { return window_; }
    RECT client() const;  // on the display
    zelk::testing::Screenshot shot(const std::string& name) const;

private:
    const GameFolders& folders_;
    std::int64_t started_us_ = 0;
    RunningTitle title_;
    HWND window_ = nullptr;
};

}  // namespace zelk::host::testing
