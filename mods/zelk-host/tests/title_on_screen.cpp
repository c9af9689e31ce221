#include "title_on_screen.h"

#include "zelk/host_log/host_log.h"
#include "zelk/platform/windows_text.h"

#include <fmt/format.h>

#include <fstream>
#include <stdexcept>
#include <thread>

namespace zelk::host::testing {
namespace {

using namespace std::chrono_literals;

// Right of the launcher's window and of the title's default place.
constexpr int window_x = 1000, window_y = 0;

struct WindowSearch {
    DWORD process;
    HWND found = nullptr;
};

BOOL CALLBACK match_process(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<WindowSearch*>(context);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process != search.process || !::IsWindowVisible(window)) return TRUE;
    search.found = window;
    return FALSE;
}

template <typename Found>
auto wait_until(std::chrono::milliseconds limit, const zelk::testing::StartedProgram& program, Found&& found)
    -> decltype(found()) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (auto result = found()) return result;
        if (!program.running() || std::chrono::steady_clock::now() >= deadline) return found();
        std::this_thread::sleep_for(50ms);
    }
}

}  // namespace

RunningTitle::RunningTitle(const GameFolders& folders, const ScreenRun& screen,
                           std::map<std::wstring, std::optional<std::wstring>> more_environment)
    : folders_(folders) {
    std::filesystem::remove(folders.root() / L"stop-the-title");
    std::filesystem::remove(folders.root() / L"show-the-screen");
    std::filesystem::remove(folders.root() / L"resize-the-screen");
    auto environment = folders.runner_environment();
    environment[L"ZELK_STAND_IN_STOP_FILE"] = (folders.root() / L"stop-the-title").native();
    environment[L"ZELK_STAND_IN_SCREEN_FILE"] = (folders.root() / L"show-the-screen").native();
    environment[L"ZELK_STAND_IN_RESIZE_FILE"] = (folders.root() / L"resize-the-screen").native();
    environment[L"ZELK_STAND_IN_SECONDS"] = L"240";
    environment[L"ZELK_STAND_IN_GRAPHICS"] = screen.graphics;
    environment[L"ZELK_STAND_IN_WINDOW"] =
        platform::wide_from_utf8(fmt::format("{}x{}+{}+{}", screen.width, screen.height, window_x, window_y));
    environment[L"ZELK_STAND_IN_BACK_BUFFER"] = screen.back_buffer;
    environment[L"ZELK_STAND_IN_LEGACY_SWAP_CHAIN"] = screen.legacy_swap_chain ? L"1" : L"0";
    if (screen.program) environment[L"LARP_GAME_EXE"] = screen.program->native();
    for (auto& [name, value] : more_environment) environment[name] = value;
    started_us_ = host_log::now_unix_microseconds();
    program_ = std::make_unique<zelk::testing::StartedProgram>(zelk::testing::ProgramRun{
        .program = screen.program.value_or(folders.title()), .working_folder = folders.game_folder(), .environment_changes = environment});
}

RunningTitle::~RunningTitle() {
    if (program_ && program_->running()) stop();
}

std::optional<HostLogLine> RunningTitle::wait_for_log(std::string_view text, std::chrono::milliseconds limit) {
    return wait_until(limit, *program_, [&]() -> std::optional<HostLogLine> {
        for (const auto& line : read_host_log_so_far(folders_.host_log()))
            if (line.time_us >= started_us_ && line.message.starts_with(text)) return line;
        return std::nullopt;
    });
}

std::optional<nlohmann::json> RunningTitle::wait_for_event(const std::string& name, std::chrono::milliseconds limit) {
    return wait_until(limit, *program_, [&]() -> std::optional<nlohmann::json> {
        for (const auto& event : read_title_record(folders_.record()))
            if (event.is_object() && event.value("event", "") == name && event.value("time_us", std::int64_t{0}) >= started_us_)
                return event;
        return std::nullopt;
    });
}

void RunningTitle::show_screen() {
    std::ofstream(folders_.root() / L"show-the-screen") << "show\n";
    const auto made = wait_for_event("swap_chain");
    if (!made) throw std::runtime_error("the title made no swap chain");
    if (!(*made)["made"].get<bool>()) throw std::runtime_error("the title made no swap chain: " + made->dump());
    window_ = wait_until(30s, *program_, [&]() -> HWND {
        WindowSearch search{program_->id()};
        ::EnumWindows(match_process, reinterpret_cast<LPARAM>(&search));
        return search.found;
    });
    if (window_ == nullptr) throw std::runtime_error("the title's window did not show");
    // A few frames on screen.
    std::this_thread::sleep_for(500ms);
}

void RunningTitle::resize(int width, int height) {
    std::ofstream(folders_.root() / L"resize-the-screen") << fmt::format("{}x{}", width, height);
    const auto resized = wait_for_event("resized");
    if (!resized) throw std::runtime_error("the title did not resize");
    if (!(*resized)["error"].is_null()) throw std::runtime_error("the title did not resize: " + resized->dump());
    std::this_thread::sleep_for(500ms);
}

RECT RunningTitle::client() const {
    RECT client{};
    ::GetClientRect(window_, &client);
    POINT corner{0, 0};
    ::ClientToScreen(window_, &corner);
    return {corner.x, corner.y, corner.x + client.right, corner.y + client.bottom};
}

zelk::testing::Screenshot RunningTitle::shot(const std::string& name) const {
    return zelk::testing::take_screenshot(zelk::testing::window_shots_folder() / platform::wide_from_utf8(name + ".png"),
                                          client());
}

TitleRunResult RunningTitle::stop() {
    std::ofstream(folders_.root() / L"stop-the-title") << "stop\n";
    TitleRunResult result;
    if (auto ended = program_->wait(60s)) result.program = *ended;
    else result.program = program_->end();
    result.host_log = read_host_log(folders_.host_log());
    result.record = read_title_record(folders_.record());
    return result;
}

}  // namespace zelk::host::testing
