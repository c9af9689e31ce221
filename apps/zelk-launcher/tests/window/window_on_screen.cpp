#include "window_on_screen.h"

#include <regex>
#include <thread>

namespace zelk::testing {
namespace {

constexpr wchar_t launcher_title[] = L"Zelk Launcher";

}  // namespace

std::optional<WindowOnScreen> find_launcher_window() {
    const HWND window = ::FindWindowW(nullptr, launcher_title);
    if (window == nullptr || !::IsWindowVisible(window)) return std::nullopt;
    WindowOnScreen found{.window = window};
    ::GetWindowThreadProcessId(window, &found.process_id);
    wchar_t title[256]{};
    found.title.assign(title, ::GetWindowTextW(window, title, 256));
    RECT client{};
    if (!::GetClientRect(window, &client)) return std::nullopt;
    POINT top_left{client.left, client.top}, bottom_right{client.right, client.bottom};
    ::ClientToScreen(window, &top_left);
    ::ClientToScreen(window, &bottom_right);
    found.client = {top_left.x, top_left.y, bottom_right.x, bottom_right.y};
    return found;
}

std::optional<WindowOnScreen> wait_for_launcher_window(const StartedProgram& program,
                                                       std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto found = find_launcher_window()) return found;
        if (!program.running()) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return std::nullopt;
}

std::optional<std::string> x_window_size(const std::string& title) {
    const auto tree = run_linux_program("/usr/bin/xwininfo", {"-root", "-tree"});
    const std::regex line("0x[0-9a-f]+ \"" + title + "\": \\(.*\\)\\s+(\\d+x\\d+)[+-]");
    std::smatch match;
    if (!std::regex_search(tree.standard_output, match, line)) return std::nullopt;
    return match[1].str();
}


}  // namespace zelk::testing
