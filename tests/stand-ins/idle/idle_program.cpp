// Waits until it is ended, or for the number of seconds given (120 when
// none), so that a test that dies leaves no process running for long.
#include "zelk/platform/unique_handle.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

int main() {
    int count = 0;
    const zelk::platform::UniqueLocalMemory<wchar_t*> arguments(::CommandLineToArgvW(::GetCommandLineW(), &count));
    DWORD seconds = 120;
    if (arguments && count > 1) seconds = static_cast<DWORD>(std::wcstoul(arguments.get()[1], nullptr, 10));
    ::Sleep(seconds * 1000);
    return 0;
}
