// The four entry points the runner's loader and the launcher see.
#include "host/host_state.h"
#include "host/startup.h"
#include "zelk/platform/unique_handle.h"

#include <windows.h>

#include <cstdint>

namespace {

DWORD WINAPI host_thread(void* module) {
    zelk::host::run_startup(static_cast<HMODULE>(module));
    return 0;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    // Pinned: mods and hooks point into this module for the life of the process.
    HMODULE self = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                         reinterpret_cast<LPCWSTR>(&DllMain), &self);
    // The thread waits for the loader lock, so its work begins only after
    // the loader is done with this DLL.
    const zelk::platform::UniqueHandle thread(::CreateThread(nullptr, 0, host_thread, instance, 0, nullptr));
    if (!thread) ::FatalAppExitW(0, L"failed to spawn thread");
    return TRUE;
}

__declspec(dllexport) void larp_mod_main(const void* api) {
    if (zelk::host::table_means_runner_owns_api(api)) zelk::host::mark_runner_owns_api();
}

__declspec(dllexport) std::uint32_t zelk_host_abi_version() { return zelk::host::offered_api_version; }

__declspec(dllexport) std::uint32_t zelk_host_api_size() { return zelk::host::offered_api_size; }

}  // extern "C"
