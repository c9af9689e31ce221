// A DLL of the system that the host uses (DXGI, XInput), found where
// Windows keeps it, never by its bare name in the game's folder or the
// current one, where anyone may have put a DLL of that name.
#pragma once

#include "zelk/platform/unique_handle.h"

namespace zelk::platform {

// The module of that name the process has already loaded (the title's,
// which may be its own copy), else the one of the system folder; a
// reference of its own either way. Nothing, with the last error set, when
// neither is there.
UniqueModule load_system_module(const wchar_t* name);

}  // namespace zelk::platform
