#include "window_on_screen.h"

#include <regex>
#include <stdexcept>
#include <vector>
#include <thread>

namespace zelk::testing {
namespace {

constexpr wchar_t launcher_title[] = L"Zelk Launcher";
constexpr wchar_t launcher_class[] = L"ZelkLauncherWindow";
constexpr wchar_t message_box_class[] = L"#32770";
constexpr int message_box_text_id = 0xFFFF;  // the static control of a message box's text

std::wstring window_text(HWND window) {
    wchar_t text[1024]{};
    return {text, static_cast<std::size_t>(::GetWindowTextW(window, text, 1024))};
}

void move_pointer(int x, int y, bool click) {
    std::vector<std::string> arguments = {"mousemove", std::to_string(x), std::to_string(y)};
    if (click) arguments.insert(arguments.end(), {"click", "1"});
    run_xdotool(arguments);
}

}  // namespace

std::optional<WindowOnScreen> find_launcher_window() {
    const HWND window = ::FindWindowW(launcher_class, launcher_title);
    if (window == nullptr || !::IsWindowVisible(window)) return std::nullopt;
    WindowOnScreen found{.window = window};
    ::GetWindowThreadProcessId(window, &found.process_id);
    found.title = window_text(window);
    found.client = client_on_display(window);
    if (!::IsWindow(window)) return std::nullopt;  // gone meanwhile: its client area is no place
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

void point_at(const WindowOnScreen& window, int x, int y) {
    move_pointer(window.client.left + x, window.client.top + y, false);
}

void click_at(const WindowOnScreen& window, int x, int y) {
    move_pointer(window.client.left + x, window.client.top + y, true);
}

void point_away() { move_pointer(0, ::GetSystemMetrics(SM_CYSCREEN) - 1, false); }

PointerPutAway::~PointerPutAway() {
    try {
        point_away();
    } catch (const std::exception&) {
        // xdotool failed: the next test that needs the pointer moves it itself.
    }
}

std::optional<MessageBoxOnScreen> find_message_box_of(DWORD process_id) {
    for (HWND box = ::FindWindowExW(nullptr, nullptr, message_box_class, nullptr); box != nullptr;
         box = ::FindWindowExW(nullptr, box, message_box_class, nullptr)) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(box, &owner);
        if (owner != process_id || !::IsWindowVisible(box)) continue;
        const HWND text = ::GetDlgItem(box, message_box_text_id);
        return MessageBoxOnScreen{box, window_text(box), text != nullptr ? window_text(text) : std::wstring()};
    }
    return std::nullopt;
}

bool a_launcher_message_box_shows() {
    const HWND box = ::FindWindowW(message_box_class, launcher_title);
    return box != nullptr && ::IsWindowVisible(box);
}

void click_on(HWND control) {
    RECT rect{};
    if (control == nullptr || !::GetWindowRect(control, &rect)) throw std::runtime_error("no such control to click");
    move_pointer((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2, true);
}

void press_ok(const MessageBoxOnScreen& box) { click_on(::GetDlgItem(box.box, IDOK)); }

// GetWindowText reads only the caption of another process's window: the
// message asks the control itself.
std::wstring text_of(HWND window) {
    wchar_t text[1024]{};
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                               10000, &length))
        return {};
    return {text, static_cast<std::size_t>(length)};
}

std::optional<std::string> x_window_size(const std::string& title) {
    const auto tree = run_linux_program("/usr/bin/xwininfo", {"-root", "-tree"});
    const std::regex line("0x[0-9a-f]+ \"" + title + "\": \\(.*\\)\\s+(\\d+x\\d+)[+-]");
    std::smatch match;
    if (!std::regex_search(tree.standard_output, match, line)) return std::nullopt;
    return match[1].str();
}


}  // namespace zelk::testing
