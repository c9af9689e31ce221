#include "host/client_location.h"

#include "zelk/platform/windows_text.h"
#include "zelk/text/path_text.h"
#include "zelk/text/utf.h"
#include "zelk/text/windows_path.h"

#include <fmt/format.h>

#include <system_error>

namespace zelk::host {
namespace {

bool is_existing_file(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

}  // namespace

std::expected<std::filesystem::path, std::string> find_client_folder(
    const std::filesystem::path& host_folder, const std::optional<std::wstring>& client_dll_variable) {
    if (client_dll_variable) {
        const std::filesystem::path named(*client_dll_variable);
        const bool named_zelk_dll =
            text::equals_ignoring_ascii_case(platform::utf8_from_wide(named.filename().native()), "zelk.dll");
        if (!text::is_absolute_windows_path(named) || !named_zelk_dll || !is_existing_file(named)) {
            return std::unexpected(fmt::format("ZELK_CLIENT_DLL must name an existing absolute zelk.dll path: {}",
                                               platform::utf8_from_wide(*client_dll_variable)));
        }
        return named.parent_path();
    }
    const auto in_subfolder = host_folder / L"zelk" / L"zelk.dll";
    if (is_existing_file(in_subfolder)) return host_folder / L"zelk";
    const auto beside_host = host_folder / L"zelk.dll";
    if (is_existing_file(beside_host)) return host_folder;
    return std::unexpected(fmt::format("Zelk client missing: expected {} or {}", text::utf8_of_path(in_subfolder),
                                       text::utf8_of_path(beside_host)));
}

}  // namespace zelk::host
