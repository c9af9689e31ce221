#pragma once

#include "main/install/install_setup.h"

namespace zelk {

// The window face: returns the process exit code. Its actions install from
// the release that `setup` names. A window that cannot start says why (in a
// message box when the launcher was double-clicked, on the prompt's console
// when started from one) and returns 1.
int run_window(const InstallSetup& setup);

}  // namespace zelk
