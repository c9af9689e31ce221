#include "title_graphics.h"

#include "title_record.h"
#include "title_renderer.h"

#include "zelk/platform/unique_window.h"
#include "zelk/platform/windows_text.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace stand_in {
namespace {

using zelk::platform::environment_variable;
using zelk::platform::utf8_from_wide;

bool window_closed = false;

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CLOSE) {
        window_closed = true;
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

constexpr DWORD window_style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;

struct NamedFormat {
    const wchar_t* name;
    DXGI_FORMAT format;
};
constexpr NamedFormat back_buffer_formats[] = {
    {L"r8g8b8a8", DXGI_FORMAT_R8G8B8A8_UNORM},
    {L"r8g8b8a8-srgb", DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {L"b8g8r8a8", DXGI_FORMAT_B8G8R8A8_UNORM},
    {L"b8g8r8a8-srgb", DXGI_FORMAT_B8G8R8A8_UNORM_SRGB},
    {L"r10g10b10a2", DXGI_FORMAT_R10G10B10A2_UNORM},
    {L"r16g16b16a16-float", DXGI_FORMAT_R16G16B16A16_FLOAT},
};

// "WxH" or "WxH+X+Y".
bool read_size(const std::string& text, int& width, int& height, int* x = nullptr, int* y = nullptr) {
    int w = 0, h = 0, left = 0, top = 0;
    const int read = std::sscanf(text.c_str(), "%dx%d+%d+%d", &w, &h, &left, &top);
    if (read < 2 || w <= 0 || h <= 0) return false;
    width = w;
    height = h;
    if (read == 4 && x != nullptr && y != nullptr) {
        *x = left;
        *y = top;
    }
    return true;
}

std::optional<DXGI_FORMAT> format_named(const std::wstring& name) {
    for (const auto& named : back_buffer_formats)
        if (name == named.name) return named.format;
    return std::nullopt;
}

// "WxH", then optionally " buffers=N" and " format=NAME" (a name of
// ZELK_STAND_IN_BACK_BUFFER): what ResizeBuffers is asked for.
std::optional<BufferChange> read_buffer_change(const std::string& text) {
    std::istringstream words(text);
    std::string size;
    BufferChange change;
    if (!(words >> size) || !read_size(size, change.width, change.height)) return std::nullopt;
    for (std::string word; words >> word;) {
        if (word.starts_with("buffers=")) {
            change.buffers = static_cast<UINT>(std::strtoul(word.c_str() + 8, nullptr, 10));
        } else if (word.starts_with("format=")) {
            const auto format = format_named(zelk::platform::wide_from_utf8(word.substr(7)));
            if (!format) return std::nullopt;
            change.format = *format;
        } else {
            return std::nullopt;
        }
    }
    return change;
}

SIZE outer_size_for(int width, int height) {
    RECT rect{0, 0, width, height};
    ::AdjustWindowRectEx(&rect, window_style, FALSE, 0);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

ScreenSettings screen_settings_from_environment() {
    ScreenSettings settings;
    if (auto graphics = environment_variable(L"ZELK_STAND_IN_GRAPHICS")) settings.direct3d12 = *graphics == L"d3d12";
    if (auto legacy = environment_variable(L"ZELK_STAND_IN_LEGACY_SWAP_CHAIN")) settings.legacy_swap_chain = *legacy == L"1";
    if (auto window = environment_variable(L"ZELK_STAND_IN_WINDOW"))
        read_size(utf8_from_wide(*window), settings.width, settings.height, &settings.x, &settings.y);
    if (auto format = environment_variable(L"ZELK_STAND_IN_BACK_BUFFER"))
        settings.format = format_named(*format).value_or(settings.format);
    if (auto chain = environment_variable(L"ZELK_STAND_IN_SWAP_CHAIN"); chain && !chain->empty())
        settings.chain = utf8_from_wide(*chain);
    if (auto file = environment_variable(L"ZELK_STAND_IN_RESIZE_FILE"); file && !file->empty()) settings.resize_file = *file;
    if (auto file = environment_variable(L"ZELK_STAND_IN_SCREEN_FILE"); file && !file->empty()) settings.screen_file = *file;
    return settings;
}

// Released last to first: the Direct3D objects, then the window and its
// class.
struct TitleScreen::Parts {
    std::optional<ScreenSettings> held;  // until the screen file exists
    zelk::platform::UniqueWindowClass window_class;
    zelk::platform::UniqueWindow window;
    std::unique_ptr<TitleRenderer> renderer;
    std::optional<std::filesystem::path> resize_file;
    std::string resize_asked;
    int width = 0, height = 0;
    unsigned long long presented = 0;

    // The size the resize file asks for, once per change of its text.
    void follow_resize_file() {
        if (!resize_file) return;
        std::ifstream file(*resize_file);
        if (!file) return;
        std::stringstream text;
        text << file.rdbuf();
        if (text.str() == resize_asked) return;
        resize_asked = text.str();
        auto change = read_buffer_change(resize_asked);
        if (!change) {
            record_event("resized", {{"error", "not a size, buffer count and format: " + resize_asked}});
            return;
        }
        const SIZE outer = outer_size_for(change->width, change->height);
        ::SetWindowPos(window.get(), nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT client{};
        ::GetClientRect(window.get(), &client);
        width = client.right - client.left;
        height = client.bottom - client.top;
        change->width = width;
        change->height = height;
        const auto resized = renderer->resize(*change);
        record_event("resized", {{"width", width},
                                 {"height", height},
                                 {"buffers", change->buffers},
                                 {"format", static_cast<int>(change->format)},
                                 {"presents_before", presented},
                                 {"error", resized ? nlohmann::json(nullptr) : nlohmann::json(resized.error())}});
    }
};

TitleScreen::TitleScreen() : parts_(std::make_unique<Parts>()) {}

TitleScreen::~TitleScreen() = default;

void TitleScreen::create(const ScreenSettings& settings) {
    std::error_code ignored;
    if (settings.screen_file && !std::filesystem::exists(*settings.screen_file, ignored)) {
        if (!parts_->held) record_event("screen_held");
        parts_->held = settings;
        return;
    }
    parts_->held.reset();
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = L"ZelkStandInTitle";
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    if (::RegisterClassW(&window_class) != 0) parts_->window_class.reset({window_class.lpszClassName, instance});
    const SIZE outer = outer_size_for(settings.width, settings.height);
    parts_->window.reset(::CreateWindowExW(0, L"ZelkStandInTitle", L"game_scarlett_master (Zelk stand-in)", window_style,
                                           settings.x, settings.y, outer.cx, outer.cy, nullptr, nullptr, instance,
                                           nullptr));
    const char* graphics = settings.direct3d12 ? "d3d12" : "d3d11";
    const char* entry = settings.legacy_swap_chain ? "CreateSwapChain" : "CreateSwapChainForHwnd";
    if (!parts_->window) {
        record_event("swap_chain", {{"made", false}, {"graphics", graphics}, {"error", "no window: " + zelk::platform::last_error_text()}});
        return;
    }
    RECT client{};
    ::GetClientRect(parts_->window.get(), &client);
    parts_->width = client.right - client.left;
    parts_->height = client.bottom - client.top;
    parts_->resize_file = settings.resize_file;

    SwapChainRequest request{parts_->window.get(), parts_->width, parts_->height, settings.format,
                             settings.legacy_swap_chain, std::nullopt};
    if (settings.chain) {
        request.chain = chain_description(*settings.chain);
        if (!request.chain) {
            record_event("swap_chain", {{"made", false}, {"graphics", graphics}, {"error", "no chain named " + *settings.chain}});
            return;
        }
    }
    auto renderer = settings.direct3d12 ? direct3d12_renderer(request) : direct3d11_renderer(request);
    if (!renderer) {
        record_event("swap_chain", {{"made", false}, {"graphics", graphics}, {"entry", entry}, {"error", renderer.error()}});
        return;
    }
    parts_->renderer = std::move(*renderer);
    POINT corner{0, 0};
    ::ClientToScreen(parts_->window.get(), &corner);
    record_event("swap_chain", {{"made", true},
                                {"graphics", graphics},
                                {"entry", entry},
                                {"width", parts_->width},
                                {"height", parts_->height},
                                {"format", static_cast<int>(settings.format)},
                                {"chain", request.chain ? request.chain->name : "default"},
                                {"client_x", corner.x},
                                {"client_y", corner.y},
                                {"window", reinterpret_cast<std::uintptr_t>(parts_->window.get())}});
}

bool TitleScreen::pump_messages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return !window_closed;
}

void TitleScreen::present(unsigned long long frame) {
    if (parts_->held) {
        const ScreenSettings settings = *parts_->held;  // create() lets go of the held one
        create(settings);
    }
    if (!parts_->renderer) return;
    parts_->follow_resize_file();
    // A slow colour cycle, so a screenshot shows the title is alive.
    const float phase = static_cast<float>(frame % 240) / 240.0f;
    const float colour[4] = {0.10f + 0.10f * std::sin(phase * 6.2832f), 0.12f, 0.22f, 1.0f};
    if (parts_->renderer->present(colour)) ++parts_->presented;
}

unsigned long long TitleScreen::frames_presented() const { return parts_->presented; }

}  // namespace stand_in
