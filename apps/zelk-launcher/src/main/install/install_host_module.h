#pragma once

#include "main/install/host_package.h"

#include <expected>
#include <filesystem>
#include <string>

namespace zelk {

// Places the verified host image as zelk_host.dll in `host_folder`
// (creating the folder), keeping a different copy found there as
// zelk_host.dll.before-launcher.bak. An identical copy is left alone, even
// while a runner runs; any write waits for no runner to be running.
// Reports "Zelk host verified: {}" and returns the installed file's path.
std::expected<std::filesystem::path, std::string> install_host_module(const HostPackage& package,
                                                                      const std::filesystem::path& host_folder);
std::expected<std::filesystem::path, std::string> install_host_module(const std::filesystem::path& host_folder);

}  // namespace zelk
