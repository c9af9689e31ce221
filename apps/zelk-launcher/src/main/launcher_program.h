// The launcher as a program: the choice of face and the end of a run, for
// the product's main and the test build's alike.
#pragma once

#include "main/install/install_setup.h"

namespace zelk {

// With no arguments the window, otherwise the console face; returns the
// process exit code. Both install from the release that `setup` names.
int run_launcher(const InstallSetup& setup);

}  // namespace zelk
