#include "zelk/platform/unique_handle.h"

#include "zelk/platform/unique_window.h"
#include "zelk/platform/windows_text.h"
#include "zelk/testing/build_layout.h"

#include <gtest/gtest.h>

namespace zelk::platform {
namespace {

bool is_open(HANDLE handle) {
    DWORD flags = 0;
    return ::GetHandleInformation(handle, &flags) != 0;
}

UniqueHandle new_event() { return UniqueHandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr)); }

TEST(OutParameter, HandsTheWrittenHandleToTheOwnerAndClosesTheOneItHeld) {
    UniqueHandle owner = new_event();
    const HANDLE held = owner.get();
    const UniqueHandle source = new_event();
    ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), source.get(), ::GetCurrentProcess(), out_param(owner), 0,
                                  FALSE, DUPLICATE_SAME_ACCESS))
        << last_error_text();
    EXPECT_FALSE(is_open(held));
    ASSERT_TRUE(owner);
    EXPECT_NE(owner.get(), source.get());
    EXPECT_TRUE(is_open(owner.get()));
}

TEST(OutParameter, LeavesTheOwnerEmptyWhenTheCallWritesNothing) {
    UniqueHandle owner = new_event();
    const HANDLE held = owner.get();
    // An invalid source: the call fails and writes no handle.
    EXPECT_FALSE(::DuplicateHandle(::GetCurrentProcess(), nullptr, ::GetCurrentProcess(), out_param(owner), 0, FALSE,
                                   DUPLICATE_SAME_ACCESS));
    EXPECT_FALSE(owner);
    EXPECT_FALSE(is_open(held));
}

TEST(UniqueProcessInformation, OwnsBothHandlesOfAStartedProcess) {
    std::wstring command_line = L"\"" + (testing::stand_ins_folder() / L"idle_program.exe").native() + L"\" 60";
    STARTUPINFOW startup{.cb = sizeof startup};
    HANDLE process_handle = nullptr, thread_handle = nullptr;
    {
        UniqueProcessInformation started;
        ASSERT_TRUE(::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                                     nullptr, &startup, out_param(started)))
            << last_error_text();
        ASSERT_TRUE(started.process && started.thread);
        EXPECT_EQ(::GetProcessId(started.process.get()), started.process_id);
        EXPECT_EQ(::GetThreadId(started.thread.get()), started.thread_id);
        process_handle = started.process.get();
        thread_handle = started.thread.get();
        ::TerminateProcess(started.process.get(), 0);
        ::WaitForSingleObject(started.process.get(), 10'000);
    }
    EXPECT_FALSE(is_open(process_handle));
    EXPECT_FALSE(is_open(thread_handle));
}

LRESULT CALLBACK plain_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// The window's owners, declared class first, go window first: the class
// can be registered again only once its window is gone.
TEST(WindowOwners, ReleaseTheWindowItsDeviceContextAndTheClassLastToFirst) {
    constexpr wchar_t class_name[] = L"ZelkOwnersTestWindow";
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{.cbSize = sizeof window_class, .lpfnWndProc = plain_window_procedure,
                             .hInstance = instance, .lpszClassName = class_name};
    HWND window_handle = nullptr;
    {
        UniqueWindowClass registered;
        ASSERT_NE(::RegisterClassExW(&window_class), 0) << last_error_text();
        registered.reset({class_name, instance});
        UniqueWindow window(::CreateWindowExW(0, class_name, L"owners", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                              nullptr, instance, nullptr));
        ASSERT_TRUE(window) << last_error_text();
        window_handle = window.get();
        const UniqueWindowDeviceContext dc({window.get(), ::GetDC(window.get())});
        ASSERT_TRUE(dc);
        // A second class of the same name while the first is registered fails.
        EXPECT_EQ(::RegisterClassExW(&window_class), 0);
    }
    EXPECT_FALSE(::IsWindow(window_handle));
    ASSERT_NE(::RegisterClassExW(&window_class), 0) << "the class was left registered";
    ::UnregisterClassW(class_name, instance);
}

}  // namespace
}  // namespace zelk::platform
