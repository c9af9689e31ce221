// A Windows program nobody here wrote, started as a runner starts a game:
// the real zelk_host.dll loaded into it before any code of its own runs,
// the sample zelk.dll beside the host, the host's log and the console's
// control file named. It is not the title, so the host's start-up ends "not
// installed" and the overlay says why in the program's own frames. The tests
// start Dear ImGui's DirectX 11 example and vkd3d's Direct3D 12 triangle so
// (built from Debian's sources into the dependency cache, copied into
// build/tests/foreign-programs); tools/overlay-try starts any program so.
#pragma once

#include "title_run.h"

#include "zelk/testing/program_run.h"

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::host::testing {

// build/tests/foreign-programs: example_win32_directx11.exe, triangle.exe.
std::filesystem::path foreign_programs_folder();

struct ForeignRun {
    std::filesystem::path program;
    std::vector<std::wstring> arguments;
    std::filesystem::path mods_folder;  // with zelk_host.dll and zelk.dll
    std::filesystem::path host_log;
    std::filesystem::path control_file;
    // Where it runs, and writes what it keeps (Dear ImGui's imgui.ini).
    std::filesystem::path working_folder;
};

// The run for a game folder laid out by GameFolders (its mods folder, host
// log and control file; its root as the working folder).
ForeignRun foreign_run(const GameFolders& folders, const std::filesystem::path& program);

class ForeignProgram {
public:
    // Throws std::runtime_error when it cannot start or the host cannot be
    // loaded into it.
    explicit ForeignProgram(const ForeignRun& run);
    ~ForeignProgram();
    ForeignProgram(const ForeignProgram&) = delete;
    ForeignProgram& operator=(const ForeignProgram&) = delete;

    // The first host log line whose message begins so; nothing when none
    // came within the limit, or the program ended first.
    std::optional<HostLogLine> wait_for_message(std::string_view begins_with, std::chrono::seconds limit);
    std::vector<HostLogLine> log() const;
    // Its first visible top-level window; null when none came within the
    // limit.
    HWND wait_for_window(std::chrono::seconds limit);
    // Moves the window so that its client area is at (x, y) on the display,
    // of this size or of its own.
    void place_window(int x, int y, std::optional<SIZE> client_size = std::nullopt);
    // The client area on the display.
    RECT client() const;
    // Closes its window as a player does and waits for the program's end;
    // nothing when it did not end within the limit (it is ended then).
    std::optional<zelk::testing::ProgramResult> close(std::chrono::seconds limit);

private:
    ForeignRun run_;
    std::unique_ptr<zelk::testing::StartedProgram> program_;
    HWND window_ = nullptr;
};

}  // namespace zelk::host::testing
