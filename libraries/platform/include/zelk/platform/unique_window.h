// RAII owners for what a window of Zelk's own holds: its window class, the
// window, its device context and the OpenGL context made on it. Declared
// in that order, they go in the reverse one on every return path.
#pragma once

#include "zelk/platform/unique_handle.h"

#include <windows.h>

namespace zelk::platform {

struct RegisteredWindowClass {
    const wchar_t* name = nullptr;
    HINSTANCE instance = nullptr;
};

struct WindowClassTraits {
    using Value = RegisteredWindowClass;
    static Value invalid() { return {}; }
    static bool is_valid(Value value) { return value.name != nullptr; }
    static void close(Value value) { ::UnregisterClassW(value.name, value.instance); }
};

struct WindowTraits {
    using Value = HWND;
    static Value invalid() { return nullptr; }
    static bool is_valid(Value value) { return value != nullptr; }
    // The window may have been destroyed by the system already.
    static void close(Value value) {
        if (::IsWindow(value)) ::DestroyWindow(value);
    }
};

struct WindowDeviceContext {
    HWND window = nullptr;
    HDC dc = nullptr;
};

struct WindowDeviceContextTraits {
    using Value = WindowDeviceContext;
    static Value invalid() { return {}; }
    static bool is_valid(Value value) { return value.dc != nullptr; }
    static void close(Value value) { ::ReleaseDC(value.window, value.dc); }
};

struct GlContextTraits {
    using Value = HGLRC;
    static Value invalid() { return nullptr; }
    static bool is_valid(Value value) { return value != nullptr; }
    static void close(Value value) {
        if (::wglGetCurrentContext() == value) ::wglMakeCurrent(nullptr, nullptr);
        ::wglDeleteContext(value);
    }
};

using UniqueWindowClass = UniqueOwner<WindowClassTraits>;
using UniqueWindow = UniqueOwner<WindowTraits>;
using UniqueWindowDeviceContext = UniqueOwner<WindowDeviceContextTraits>;
using UniqueGlContext = UniqueOwner<GlContextTraits>;

}  // namespace zelk::platform
