// zelk-launcher.exe: no arguments opens the window, anything else is the
// console; both install from the launcher's own release.
#include "main/install/install_setup.h"
#include "main/launcher_program.h"

int main() { return zelk::run_launcher(zelk::launcher_install_setup()); }
