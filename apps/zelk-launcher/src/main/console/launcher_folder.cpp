#include "main/console/launcher_folder.h"

#include "runners/runner_paths.h"
#include "zelk/platform/windows_text.h"

#include <windows.h>

#include <vector>

namespace zelk {

std::expected<std::filesystem::path, std::string> launcher_folder() {
    // Long paths do not fit MAX_PATH; grow until the whole name fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::unexpected(platform::last_error_text());
        if (length < buffer.size()) {
            const std::filesystem::path program(std::wstring(buffer.data(), length));
            if (auto folder = parent_folder(program)) return std::move(*folder);
            return std::unexpected(std::string("Missing launcher folder"));
        }
        if (buffer.size() >= 32768) return std::unexpected(platform::windows_error_text(ERROR_INSUFFICIENT_BUFFER));
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace zelk
