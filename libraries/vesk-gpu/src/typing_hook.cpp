#include "typing_hook.h"

#include "frame_log.h"

#include "vesk/gpu/typed_text.h"
#include "zelk/host_log/host_log.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/utf.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace vesk::gpu {
namespace {

struct TakenWindow {
    HWND window;
    WNDPROC game_procedure;
};

std::mutex windows_lock;
bool typing_started = false;
std::vector<HWND> noted_windows;
std::vector<TakenWindow> taken_windows;

WNDPROC game_procedure_of(HWND window) {
    std::lock_guard guard(windows_lock);
    for (const TakenWindow& taken : taken_windows)
        if (taken.window == window) return taken.game_procedure;
    return nullptr;
}

// Asks ToUnicodeEx to leave the keyboard's state as it was (Windows 10
// 1607 and later; older systems ignore it). Without it the call takes a
// dead key in for itself, and the game's own TranslateMessage, which comes
// after, no longer composes it: the game's dead keys would break while a
// mod wants text.
constexpr UINT keep_keyboard_state = 0x4;

// The characters a key press gives with the keyboard's layout and state
// now, dead keys and surrogate pairs included.
void queue_characters_of(WPARAM key, LPARAM details) {
    BYTE state[256];
    if (!::GetKeyboardState(state)) return;
    const UINT scan_code = static_cast<UINT>((details >> 16) & 0xFF);
    wchar_t characters[16];
    const int count = ::ToUnicodeEx(static_cast<UINT>(key), scan_code, state, characters, 16, keep_keyboard_state,
                                    ::GetKeyboardLayout(0));
    // Below zero: a dead key, which the next key press completes.
    if (count <= 0) return;
    const std::u16string_view units(reinterpret_cast<const char16_t*>(characters), static_cast<std::size_t>(count));
    for (const char32_t code_point : zelk::text::code_points_of(zelk::text::utf8_from_wide(units)))
        typed_text().push(code_point);
}

LRESULT CALLBACK typing_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    try {
        if (message == WM_KEYDOWN && typed_text().wanted()) queue_characters_of(wparam, lparam);
    } catch (...) {
        // Out of memory: the key goes to the game all the same.
    }
    const WNDPROC game = game_procedure_of(window);
    if (game == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
    return ::CallWindowProcW(game, window, message, wparam, lparam);
}

// Under windows_lock.
void take_typing_from(HWND window) {
    if (window == nullptr || !::IsWindow(window)) return;
    for (const TakenWindow& taken : taken_windows)
        if (taken.window == window) return;
    // Known before the swap, so a message that arrives at once finds it.
    const auto current = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(window, GWLP_WNDPROC));
    if (current == nullptr) return;
    taken_windows.push_back({window, current});
    ::SetLastError(ERROR_SUCCESS);
    const auto replaced = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&typing_procedure)));
    if (replaced == nullptr && ::GetLastError() != ERROR_SUCCESS) {
        const std::string reason = zelk::platform::last_error_text();
        taken_windows.pop_back();
        zelk::host_log::error(overlay_target, fmt::format("overlay: typing not taken from the game's window: {}", reason));
        return;
    }
    if (replaced != nullptr) taken_windows.back().game_procedure = replaced;
    zelk::host_log::info(overlay_target, "overlay: typing taken from the game's window");
}

}  // namespace

void note_game_window(HWND window) noexcept {
    try {
        std::lock_guard guard(windows_lock);
        if (std::find(noted_windows.begin(), noted_windows.end(), window) == noted_windows.end())
            noted_windows.push_back(window);
        if (typing_started) take_typing_from(window);
    } catch (...) {
    }
}

void start_typing() noexcept {
    try {
        std::lock_guard guard(windows_lock);
        typing_started = true;
        for (HWND window : noted_windows) take_typing_from(window);
    } catch (...) {
    }
}

}  // namespace vesk::gpu
