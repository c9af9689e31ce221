#include "zelk/platform/system_module.h"

namespace zelk::platform {

UniqueModule load_system_module(const wchar_t* name) {
    UniqueModule module;
    if (::GetModuleHandleExW(0, name, out_param(module))) return module;
    module.reset(::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    return module;
}

}  // namespace zelk::platform
