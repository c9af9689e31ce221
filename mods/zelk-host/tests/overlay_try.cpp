// overlay_try.exe MODS_FOLDER HOST_LOG CONTROL_FILE SHOT.png PROGRAM [ARGS...]
// The Windows half of tools/overlay-try: starts PROGRAM as a runner starts a
// game, with MODS_FOLDER's zelk_host.dll loaded into it before its own code
// runs (the sample zelk.dll beside it), waits for its window and for the
// overlay's first frame, saves a screenshot of the window's client area,
// then closes the window and waits for the program's end. Exit code: the
// program's, or 1 when something on the way failed.
#include "foreign_program.h"

#include "zelk/platform/windows_text.h"
#include "zelk/testing/screen.h"
#include "zelk/text/path_text.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <thread>

namespace {

using namespace std::chrono_literals;
using zelk::host::testing::ForeignProgram;
using zelk::host::testing::ForeignRun;

int try_program(int argc, wchar_t** argv) {
    if (argc < 6) {
        std::fputs("usage: overlay_try.exe MODS_FOLDER HOST_LOG CONTROL_FILE SHOT.png PROGRAM [ARGS...]\n", stderr);
        return 2;
    }
    ForeignRun run{.program = argv[5], .mods_folder = argv[1], .host_log = argv[2], .control_file = argv[3]};
    run.working_folder = run.program.parent_path();
    for (int index = 6; index < argc; ++index) run.arguments.emplace_back(argv[index]);
    const std::filesystem::path shot_file = argv[4];

    ForeignProgram program(run);
    if (program.wait_for_window(120s) == nullptr) {
        std::fputs("overlay-try: the program showed no window within two minutes\n", stderr);
        program.close(10s);
        return 1;
    }
    // The first frame the overlay drew, or the reason it drew none.
    const auto drawn = program.wait_for_message("frame: first panels drawn", 120s);
    if (!drawn) std::fputs("overlay-try: the overlay drew no frame within two minutes; the shot shows why not\n", stderr);
    // A frame reaches the display a little after its present: a window
    // still wholly black is shot again.
    for (const auto until = std::chrono::steady_clock::now() + 10s;;) {
        const auto shot = zelk::testing::take_screenshot(shot_file, program.client());
        if (!zelk::testing::wholly_black(shot) || std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(200ms);
    }
    std::printf("screenshot: %s\n", zelk::text::utf8_of_path(shot_file).c_str());

    const auto ended = program.close(60s);
    if (!ended) {
        std::fputs("overlay-try: the program did not end within a minute of its window's close; it was ended\n", stderr);
        return 1;
    }
    std::printf("the program ended with exit code %lu once its window was closed\n", ended->exit_code);
    return static_cast<int>(ended->exit_code);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    try {
        return try_program(argc, argv);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "overlay-try: %s\n", failure.what());
        return 1;
    }
}
