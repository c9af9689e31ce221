#pragma once

#include "main/install/install_setup.h"

namespace zelk {

// The window face: returns the process exit code. Its actions install from
// the release that `setup` names.
int run_window(const InstallSetup& setup);

}  // namespace zelk
