// console_probe.exe PID: the processes attached to the console of process
// PID, one id a line, exit code 0; exit code 2 and the system's reason on
// standard error when that process has no console (it let it go). The probe
// leaves its own console first, since a process can attach to only one.
#include "zelk/platform/windows_text.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: console_probe PID\n", stderr);
        return 1;
    }
    const auto process_id = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
    ::FreeConsole();
    if (!::AttachConsole(process_id)) {
        std::fprintf(stderr, "%s\n", zelk::platform::last_error_text().c_str());
        return 2;
    }
    std::vector<DWORD> attached(64);
    const DWORD count = ::GetConsoleProcessList(attached.data(), static_cast<DWORD>(attached.size()));
    ::FreeConsole();
    for (DWORD i = 0; i < count && i < attached.size(); ++i) std::printf("%lu\n", attached[i]);
    return 0;
}
