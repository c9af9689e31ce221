#include "title_on_screen.h"

#include "zelk/host_log/host_log.h"
#include "zelk/platform/windows_text.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <stdexcept>
#include <thread>

namespace zelk::host::testing {
namespace {

using namespace std::chrono_literals;

// Right of the launcher's window and of the title's default place.
constexpr int window_x = 1000, window_y = 0;

std::filesystem::path screen_file(const GameFolders& folders) { return folders.root() / L"show-the-screen"; }
std::filesystem::path resize_file(const GameFolders& folders) { return folders.root() / L"resize-the-screen"; }

TitleRun screen_run(const GameFolders& folders, const ScreenRun& screen,
                    std::map<std::wstring, std::optional<std::wstring>> more_environment) {
    std::filesystem::remove(screen_file(folders));
    std::filesystem::remove(resize_file(folders));
    TitleRun run{.program = screen.program.value_or(folders.title()), .environment = folders.runner_environment(),
                 .time_limit_seconds = 240};
    auto& environment = run.environment;
    environment[L"ZELK_STAND_IN_SCREEN_FILE"] = screen_file(folders).native();
    environment[L"ZELK_STAND_IN_RESIZE_FILE"] = resize_file(folders).native();
    environment[L"ZELK_STAND_IN_GRAPHICS"] = screen.graphics;
    environment[L"ZELK_STAND_IN_WINDOW"] =
        platform::wide_from_utf8(fmt::format("{}x{}+{}+{}", screen.width, screen.height, window_x, window_y));
    environment[L"ZELK_STAND_IN_BACK_BUFFER"] = screen.back_buffer;
    environment[L"ZELK_STAND_IN_LEGACY_SWAP_CHAIN"] = screen.legacy_swap_chain ? L"1" : L"0";
    if (!screen.swap_chain.empty()) environment[L"ZELK_STAND_IN_SWAP_CHAIN"] = screen.swap_chain;
    if (screen.program) environment[L"LARP_GAME_EXE"] = screen.program->native();
    for (auto& [name, value] : more_environment) environment[name] = value;
    return run;
}

}  // namespace

TitleOnScreen::TitleOnScreen(const GameFolders& folders, const ScreenRun& screen,
                             std::map<std::wstring, std::optional<std::wstring>> more_environment)
    : folders_(folders),
      started_us_(host_log::now_unix_microseconds()),
      title_(folders, screen_run(folders, screen, std::move(more_environment))) {}

std::optional<nlohmann::json> TitleOnScreen::wait_for_event(const std::string& name, std::chrono::milliseconds limit,
                                                            std::optional<std::int64_t> since_us) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const std::int64_t since = since_us.value_or(started_us_);
    for (;;) {
        for (const auto& event : read_title_record(folders_.record()))
            if (event.is_object() && event.value("event", "") == name && event.value("time_us", std::int64_t{0}) >= since)
                return event;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(50ms);
    }
}

void TitleOnScreen::show_screen() {
    std::ofstream(screen_file(folders_)) << "show\n";
    const auto made = wait_for_event("swap_chain");
    if (!made) throw std::runtime_error("the title made no swap chain");
    if (!(*made)["made"].get<bool>()) throw std::runtime_error("the title made no swap chain: " + made->dump());
    // Window handles are the same in every process of the desktop.
    window_ = reinterpret_cast<HWND>((*made)["window"].get<std::uintptr_t>());
    if (!::IsWindow(window_)) throw std::runtime_error("the title's window is gone");
    std::this_thread::sleep_for(500ms);
}

void TitleOnScreen::resize(int width, int height, const std::string& buffers_and_format) {
    const std::int64_t asked_us = host_log::now_unix_microseconds();
    std::ofstream(resize_file(folders_)) << fmt::format("{}x{} {}", width, height, buffers_and_format);
    const auto resized = wait_for_event("resized", std::chrono::seconds(90), asked_us);
    if (!resized) throw std::runtime_error("the title did not resize");
    if (!(*resized)["error"].is_null()) throw std::runtime_error("the title did not resize: " + resized->dump());
    std::this_thread::sleep_for(500ms);
}

RECT TitleOnScreen::client() const { return zelk::testing::client_on_display(window_); }

zelk::testing::Screenshot TitleOnScreen::shot(const std::string& name) const {
    return zelk::testing::take_screenshot(zelk::testing::window_shots_folder() / platform::wide_from_utf8(name + ".png"),
                                          client());
}

}  // namespace zelk::host::testing
