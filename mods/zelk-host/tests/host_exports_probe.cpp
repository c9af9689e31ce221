// Loads a zelk_host.dll as a runner's loader would, calls its two constant
// exports and prints their answers:
//   host_exports_probe DLL  ->  "zelk_host_abi_version 4\nzelk_host_api_size 184\n"
// Loading starts the host thread; the test names a zelk.dll that does not
// exist, so the host ends its start-up before it hooks anything. The probe
// waits for that line in the host log (ZELK_HOST_LOG) before it ends, so the
// process never ends under a host thread that is still at work.
#include "zelk/platform/windows_text.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using ConstantExport = std::uint32_t (*)();

bool host_log_shows_the_end_of_startup(const wchar_t* log) {
    std::ifstream file(std::filesystem::path(log), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return text.find("host: not installed: ") != std::string::npos;
}

}  // namespace

int main() {
    const auto arguments = zelk::platform::process_arguments();
    if (!arguments || arguments->size() != 2) return 2;
    const std::wstring& dll = (*arguments)[1];

    _setmode(_fileno(stdout), _O_BINARY);  // lines end in a line feed alone
    const HMODULE host = ::LoadLibraryW(dll.c_str());
    if (host == nullptr) {
        std::printf("LoadLibraryW failed: %lu\n", ::GetLastError());
        return 3;
    }
    for (const char* name : {"zelk_host_abi_version", "zelk_host_api_size"}) {
        const auto constant = reinterpret_cast<ConstantExport>(reinterpret_cast<void*>(::GetProcAddress(host, name)));
        if (constant == nullptr) {
            std::printf("no export %s\n", name);
            return 4;
        }
        std::printf("%s %u\n", name, static_cast<unsigned>(constant()));
    }
    std::fflush(stdout);

    wchar_t log[1024];
    const DWORD length = ::GetEnvironmentVariableW(L"ZELK_HOST_LOG", log, 1024);
    if (length == 0 || length >= 1024) return 5;
    for (int wait = 0; wait < 600; ++wait) {
        if (host_log_shows_the_end_of_startup(log)) return 0;
        ::Sleep(50);
    }
    std::printf("the host did not end its start-up within 30 seconds\n");
    return 6;
}
