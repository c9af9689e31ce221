#include "title_renderer.h"

#include "zelk/platform/windows_text.h"

#include <fmt/format.h>

namespace stand_in {

std::expected<void*, std::string> system_function(const wchar_t* module, const char* name) {
    const HMODULE loaded = ::LoadLibraryW(module);
    if (loaded == nullptr) return std::unexpected(fmt::format("no {}: {}", zelk::platform::utf8_from_wide(module), zelk::platform::last_error_text()));
    void* function = reinterpret_cast<void*>(::GetProcAddress(loaded, name));
    if (function == nullptr) return std::unexpected(fmt::format("no {} in {}", name, zelk::platform::utf8_from_wide(module)));
    return function;
}

}  // namespace stand_in
