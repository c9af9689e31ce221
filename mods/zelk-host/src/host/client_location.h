// Where the client module zelk.dll is: named by ZELK_CLIENT_DLL, or in the
// zelk subfolder of the host's folder, or beside the host.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace zelk::host {

// The folder that holds zelk.dll, or the sentence that says why there is
// none. client_dll_variable is the value of ZELK_CLIENT_DLL when it is set.
std::expected<std::filesystem::path, std::string> find_client_folder(
    const std::filesystem::path& host_folder, const std::optional<std::wstring>& client_dll_variable);

}  // namespace zelk::host
