#include "gui/native_window.h"

#include "gui/fonts.h"
#include "gui/frame.h"
#include "gui/pick_exe_file.h"
#include "gui/window_actions.h"
#include "zelk/platform/unique_window.h"
#include "zelk/platform/windows_text.h"

#include <fmt/format.h>

#include <windows.h>
#include <GL/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_win32.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND, UINT, WPARAM, LPARAM);

namespace zelk::gui {
namespace {

constexpr wchar_t window_class_name[] = L"ZelkLauncherWindow";
constexpr wchar_t window_title[] = L"Zelk Launcher";
constexpr DWORD window_style = WS_OVERLAPPEDWINDOW;
constexpr int initial_width = 980, initial_height = 640;
constexpr int minimum_width = 900, minimum_height = 600;
constexpr DWORD repaint_interval_ms = 33;

// The launcher is per-monitor DPI aware (its manifest): Windows does not
// stretch the window on a scaled display, so the window lays itself out in
// 96-DPI units, as everywhere in the window's code, and draws them at the
// scale of the display it is on.
float scale_of(HWND hwnd) {
    const UINT dpi = ::GetDpiForWindow(hwnd);
    return dpi == 0 ? 1.0f : static_cast<float>(dpi) / USER_DEFAULT_SCREEN_DPI;
}

SIZE outer_size_for(int inner_width, int inner_height, float scale) {
    RECT rect{0, 0, static_cast<LONG>(std::lround(inner_width * scale)),
              static_cast<LONG>(std::lround(inner_height * scale))};
    ::AdjustWindowRectExForDpi(&rect, window_style, FALSE, 0,
                               static_cast<UINT>(std::lround(scale * USER_DEFAULT_SCREEN_DPI)));
    return {rect.right - rect.left, rect.bottom - rect.top};
}

// The toolkit reads the mouse buttons' state once a frame: a press and its
// release both between two frames (a quick click on a busy PC) would never
// be seen. A release whose press no frame has seen yet waits for the frame
// after the one that sees the press.
struct HeldRelease {
    HWND hwnd;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};
std::array<bool, 3> pressed_since_frame{};  // left, right, middle
std::vector<HeldRelease> held_releases;

std::optional<std::size_t> button_of(UINT message) {
    switch (message) {
        case WM_LBUTTONDOWN: case WM_LBUTTONUP: return 0;
        case WM_RBUTTONDOWN: case WM_RBUTTONUP: return 1;
        case WM_MBUTTONDOWN: case WM_MBUTTONUP: return 2;
        default: return std::nullopt;
    }
}

// Whether the message is a release held back for a later frame.
bool hold_back(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    const auto button = button_of(message);
    if (!button) return false;
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN) {
        pressed_since_frame[*button] = true;
        return false;
    }
    if (!pressed_since_frame[*button]) return false;
    held_releases.push_back({hwnd, message, wparam, lparam});
    return true;
}

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (ImGui::GetCurrentContext() != nullptr) {
        if (hold_back(hwnd, message, wparam, lparam)) return 0;
        if (ImGui_ImplWin32_WndProcHandler(hwnd, message, wparam, lparam)) return 1;
    }
    switch (message) {
        case WM_GETMINMAXINFO: {
            const SIZE minimum = outer_size_for(minimum_width, minimum_height, scale_of(hwnd));
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            info->ptMinTrackSize = {minimum.cx, minimum.cy};
            return 0;
        }
        case WM_DPICHANGED: {
            // Moved to a display of another scale: the size Windows suggests
            // for it; the next frame bakes the fonts for the new scale.
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            ::SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                           suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SYSCOMMAND:
            if ((wparam & 0xFFF0) == SC_KEYMENU) return 0;  // no menu bar to open with Alt
            break;
        // Closing ends the loop and leaves the window standing, so the
        // toolkit and the OpenGL context are shut down while their window
        // still exists, and the window goes last.
        case WM_CLOSE: ::PostQuitMessage(0); return 0;
        case WM_DESTROY: ::PostQuitMessage(0); return 0;
        default: break;
    }
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

// Everything the native window holds, released in reverse order on every
// return path: the toolkit first, then the OpenGL context, the device
// context, the window and its class (the owners, last to first).
class NativeWindow {
public:
    NativeWindow() = default;
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;
    ~NativeWindow() {
        if (renderer_) ImGui_ImplOpenGL3_Shutdown();
        if (platform_) ImGui_ImplWin32_Shutdown();
        fonts_.reset();
        if (ImGui::GetCurrentContext() != nullptr) ImGui::DestroyContext();
    }

    // What the player is told when it fails.
    std::expected<void, std::string> open() {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof(window_class);
        window_class.style = CS_OWNDC;
        window_class.lpfnWndProc = window_procedure;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        window_class.lpszClassName = window_class_name;
        if (::RegisterClassExW(&window_class) == 0) return std::unexpected(platform::last_error_text());
        class_.reset({window_class_name, window_class.hInstance});

        const SIZE outer = outer_size_for(initial_width, initial_height, 1.0f);
        window_.reset(::CreateWindowExW(0, window_class_name, window_title, window_style, CW_USEDEFAULT,
                                        CW_USEDEFAULT, outer.cx, outer.cy, nullptr, nullptr, window_class.hInstance,
                                        nullptr));
        if (!window_) return std::unexpected(platform::last_error_text());
        const HWND hwnd = window_.get();
        // Its display is known once it exists: the size at that display's scale.
        const float scale = scale_of(hwnd);
        if (scale != 1.0f) {
            const SIZE scaled = outer_size_for(initial_width, initial_height, scale);
            ::SetWindowPos(hwnd, nullptr, 0, 0, scaled.cx, scaled.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        dc_.reset({hwnd, ::GetDC(hwnd)});
        if (!dc_) return std::unexpected(platform::last_error_text());
        const auto no_opengl = [] {
            return std::unexpected(fmt::format("this PC offers no OpenGL for windows ({}).", platform::last_error_text()));
        };
        if (!choose_pixel_format()) return no_opengl();
        gl_context_.reset(::wglCreateContext(dc()));
        if (!gl_context_ || !::wglMakeCurrent(dc(), gl_context_.get())) return no_opengl();

        ::ShowWindow(hwnd, SW_SHOWDEFAULT);
        ::UpdateWindow(hwnd);

        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;  // the window keeps no geometry between runs
        ImGui::StyleColorsDark();
        fonts_.emplace(scale);
        fonts_scale_ = scale;
        platform_ = ImGui_ImplWin32_Init(hwnd);
        if (!platform_) return std::unexpected("the toolkit could not take the window.");
        renderer_ = ImGui_ImplOpenGL3_Init(nullptr);
        if (!renderer_) return std::unexpected("it needs OpenGL 3, which this PC's graphics driver does not offer.");
        return {};
    }

    [[nodiscard]] HWND hwnd() const { return window_.get(); }
    [[nodiscard]] HDC dc() const { return dc_.get().dc; }

    // The fonts baked for the window's scale, baked again when it changed.
    void bake_fonts_for(float scale) {
        if (scale == fonts_scale_) return;
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        fonts_->bake(scale);
        fonts_scale_ = scale;
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }

private:
    bool choose_pixel_format() {
        PIXELFORMATDESCRIPTOR format{};
        format.nSize = sizeof(format);
        format.nVersion = 1;
        format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        format.iPixelType = PFD_TYPE_RGBA;
        format.cColorBits = 32;
        format.cAlphaBits = 8;
        format.iLayerType = PFD_MAIN_PLANE;
        const int chosen = ::ChoosePixelFormat(dc(), &format);
        return chosen != 0 && ::SetPixelFormat(dc(), chosen, &format);
    }

    platform::UniqueWindowClass class_;
    platform::UniqueWindow window_;
    platform::UniqueWindowDeviceContext dc_;
    platform::UniqueGlContext gl_context_;
    std::optional<WindowFonts> fonts_;
    float fonts_scale_ = 1.0f;
    bool platform_ = false;
    bool renderer_ = false;
};

// Pumps the pending messages; false once the window has gone.
bool pump_messages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) return false;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return true;
}

// Sleeps until input arrives or the next repaint is due.
void wait_for_next_frame(Clock::time_point frame_started) {
    const auto due = frame_started + std::chrono::milliseconds(repaint_interval_ms);
    const auto now = Clock::now();
    if (now >= due) return;
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count() + 1;
    ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(remaining), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

}  // namespace

std::expected<int, std::string> run_event_loop(LauncherWindow& window) {
    NativeWindow native;
    if (auto opened = native.open(); !opened) return std::unexpected(opened.error());
    const PickProgram pick = [](std::string_view title) { return pick_exe_file(title); };
    // A frame the system could not show is the toolkit's error: the window
    // goes on, and the exit code tells it.
    bool toolkit_failed = false;

    while (pump_messages()) {
        const auto frame_started = Clock::now();
        RECT client{};
        ::GetClientRect(native.hwnd(), &client);
        const int width = client.right - client.left, height = client.bottom - client.top;
        if (width > 0 && height > 0) {
            const float scale = scale_of(native.hwnd());
            native.bake_fonts_for(scale);
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplWin32_NewFrame();
            // The toolkit lays out in 96-DPI units and the renderer draws
            // them at the window's scale; the pointer comes in pixels.
            ImGuiIO& io = ImGui::GetIO();
            io.DisplaySize = {width / scale, height / scale};
            io.DisplayFramebufferScale = {scale, scale};
            if (io.MousePos.x != -FLT_MAX) io.MousePos = {io.MousePos.x / scale, io.MousePos.y / scale};
            ImGui::NewFrame();
            pressed_since_frame.fill(false);  // this frame has seen them
            const bool close = draw_frame(window, {0, 0, io.DisplaySize.x, io.DisplaySize.y}, frame_started, pick);
            ImGui::Render();
            ::glViewport(0, 0, width, height);
            ::glClearColor(0, 0, 0, 1);
            ::glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            if (!::SwapBuffers(native.dc())) toolkit_failed = true;
            // The presses are seen: the next frame sees their releases.
            for (const HeldRelease& held : std::exchange(held_releases, {}))
                ImGui_ImplWin32_WndProcHandler(held.hwnd, held.message, held.wparam, held.lparam);
            if (close) ::PostMessageW(native.hwnd(), WM_CLOSE, 0, 0);
        } else {
            // Minimised: nothing to paint, but the workers' events and the
            // close after PLAY still count.
            drain_channels(window);
            if (window.close_at && frame_started >= *window.close_at) ::PostMessageW(native.hwnd(), WM_CLOSE, 0, 0);
        }
        wait_for_next_frame(frame_started);
    }
    return toolkit_failed ? 1 : 0;
}

}  // namespace zelk::gui
