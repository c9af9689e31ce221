// Holds Wine's desktop for a whole test run. Wine starts its desktop
// process for the first program that needs one, with that program's
// standard output and error, and ends it a little after the last program
// has gone. Started by a test, it would keep ctest waiting on that test's
// output for as long as other tests keep it busy; tools/test starts this
// first, with nothing to hold, so the desktop is up from the start.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    ::GetDesktopWindow();
    ::Sleep(INFINITE);
    return 0;
}
