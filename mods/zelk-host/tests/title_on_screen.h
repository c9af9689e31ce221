// The stand-in title left running with the host in its mods folder, for
// tests that watch it while it plays: its window on the X display, its
// screenshots, the host log as it grows, keys sent to it, a resize. The
// window opens at the right of the display, where no other test's window
// goes, so these tests hold the display lock `zelk_overlay_screen`.
#pragma once

#include "title_run.h"

#include "zelk/testing/program_run.h"
#include "zelk/testing/screen.h"

#include <windows.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace zelk::host::testing {

struct ScreenRun {
    std::wstring graphics = L"d3d11";  // or d3d12
    int width = 560, height = 315;     // the client area
    std::wstring back_buffer = L"r8g8b8a8";
    bool legacy_swap_chain = false;
    // Another copy of the title (named so by LARP_GAME_EXE too); default
    // the one in the game folder.
    std::optional<std::filesystem::path> program;
};

class RunningTitle {
public:
    // Starts the title as a runner would; its window and swap chain wait
    // until show_screen().
    RunningTitle(const GameFolders& folders, const ScreenRun& screen,
                 std::map<std::wstring, std::optional<std::wstring>> more_environment = {});
    ~RunningTitle();
    RunningTitle(const RunningTitle&) = delete;
    RunningTitle& operator=(const RunningTitle&) = delete;

    // The first host log line since the start whose message begins with
    // `text`; nothing when it did not come within `limit` or the title
    // ended first.
    std::optional<HostLogLine> wait_for_log(std::string_view text, std::chrono::milliseconds limit = std::chrono::seconds(90));
    // The first record event of that name, waited for in the same way.
    std::optional<nlohmann::json> wait_for_event(const std::string& name,
                                                 std::chrono::milliseconds limit = std::chrono::seconds(90));

    // Lets the title make its window and swap chain, and waits until it
    // has presented into it.
    void show_screen();
    // The client area takes this size; the swap chain's buffers follow.
    void resize(int width, int height);

    HWND window() const { return window_; }
    RECT client() const;  // on the display
    zelk::testing::Screenshot shot(const std::string& name) const;

    // Asks the title to stop, waits for it, and reads what it left.
    TitleRunResult stop();

private:
    const GameFolders& folders_;
    std::int64_t started_us_ = 0;
    std::unique_ptr<zelk::testing::StartedProgram> program_;
    HWND window_ = nullptr;
};

}  // namespace zelk::host::testing
