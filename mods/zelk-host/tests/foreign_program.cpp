#include "foreign_program.h"

#include "zelk/testing/build_layout.h"
#include "zelk/testing/screen.h"

#include <stdexcept>
#include <thread>

namespace zelk::host::testing {
namespace {

using namespace std::chrono_literals;

struct WindowSearch {
    DWORD process = 0;
    HWND found = nullptr;
};

BOOL CALLBACK look_at_window(HWND window, LPARAM search_address) {
    auto& search = *reinterpret_cast<WindowSearch*>(search_address);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process != search.process || !::IsWindowVisible(window) || ::GetWindow(window, GW_OWNER) != nullptr) return TRUE;
    search.found = window;
    return FALSE;
}

}  // namespace

std::filesystem::path foreign_programs_folder() { return zelk::testing::tests_folder() / L"foreign-programs"; }

ForeignRun foreign_run(const GameFolders& folders, const std::filesystem::path& program) {
    return {.program = program,
            .mods_folder = folders.mods_folder(),
            .host_log = folders.host_log(),
            .control_file = folders.control_file(),
            .working_folder = folders.root()};
}

ForeignProgram::ForeignProgram(const ForeignRun& run) : run_(run) {
    std::filesystem::remove(run.host_log);
    // Named neither the title nor its file: the host finds the client beside
    // itself and then no title.
    program_ = std::make_unique<zelk::testing::StartedProgram>(zelk::testing::ProgramRun{
        .program = run.program,
        .arguments = run.arguments,
        .working_folder = run.working_folder,
        .environment_changes = {{L"ZELK_HOST_LOG", run.host_log.native()},
                                {L"LARP_CONTROL", run.control_file.native()},
                                {L"ZELK_CLIENT_DLL", std::nullopt},
                                {L"LARP_GAME_EXE", std::nullopt},
                                {L"LARP_MODS", std::nullopt}},
        .library_at_start = run.mods_folder / L"zelk_host.dll"});
}

ForeignProgram::~ForeignProgram() = default;

std::optional<HostLogLine> ForeignProgram::wait_for_message(std::string_view begins_with, std::chrono::seconds limit) {
    return wait_for_host_log_line(
        run_.host_log, [&](const HostLogLine& line) { return line.message.starts_with(begins_with); }, limit,
        [&] { return program_->running(); });
}

std::vector<HostLogLine> ForeignProgram::log() const { return read_host_log_so_far(run_.host_log); }

HWND ForeignProgram::wait_for_window(std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (window_ == nullptr && program_->running() && std::chrono::steady_clock::now() < until) {
        WindowSearch search{program_->id()};
        ::EnumWindows(look_at_window, reinterpret_cast<LPARAM>(&search));
        window_ = search.found;
        if (window_ == nullptr) std::this_thread::sleep_for(50ms);
    }
    return window_;
}

void ForeignProgram::place_window(int x, int y, std::optional<SIZE> client_size) {
    if (window_ == nullptr) throw std::runtime_error("the program has no window to place");
    RECT client{};
    ::GetClientRect(window_, &client);
    const SIZE size = client_size.value_or(SIZE{client.right, client.bottom});
    RECT outer{0, 0, size.cx, size.cy};
    ::AdjustWindowRectEx(&outer, static_cast<DWORD>(::GetWindowLongW(window_, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongW(window_, GWL_EXSTYLE)));
    // The window's own thread moves it (a window of another process): this
    // returns once it has.
    ::SetWindowPos(window_, HWND_TOP, x + outer.left, y + outer.top, outer.right - outer.left, outer.bottom - outer.top,
                   SWP_NOACTIVATE);
}

RECT ForeignProgram::client() const { return zelk::testing::client_on_display(window_); }

std::optional<zelk::testing::ProgramResult> ForeignProgram::close(std::chrono::seconds limit) {
    if (window_ != nullptr) ::PostMessageW(window_, WM_CLOSE, 0, 0);
    if (auto ended = program_->wait(limit)) return ended;
    program_->end();
    return std::nullopt;
}

}  // namespace zelk::host::testing
