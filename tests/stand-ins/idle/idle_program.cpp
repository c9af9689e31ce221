// Waits until it is ended, or for the number of seconds given (120 when
// none), so that a test that dies leaves no process running for long.
#include <windows.h>

#include <cwchar>
#include <shellapi.h>

int main() {
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    DWORD seconds = 120;
    if (arguments != nullptr && count > 1) seconds = static_cast<DWORD>(std::wcstoul(arguments[1], nullptr, 10));
    if (arguments != nullptr) ::LocalFree(arguments);
    ::Sleep(seconds * 1000);
    return 0;
}
