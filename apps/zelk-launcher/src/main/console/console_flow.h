#pragma once

#include "main/entry/command_line.h"
#include "main/install/install_setup.h"

#include <expected>
#include <string>

namespace zelk {

// Everything the launcher does when started with options; installs from
// the release that `setup` names.
std::expected<void, std::string> run_console_flow(const CommandLineOptions& options, const InstallSetup& setup);

}  // namespace zelk
