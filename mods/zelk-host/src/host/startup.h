// The host thread's start-up: from the DLL's own path to "host: installed"
// (or to standing by, or to the one error that ends it).
#pragma once

#include <windows.h>

namespace zelk::host {

// Runs on the host thread that DllMain starts; returns when start-up ends,
// whatever the outcome. Never throws.
void run_startup(HMODULE host_module) noexcept;

}  // namespace zelk::host
