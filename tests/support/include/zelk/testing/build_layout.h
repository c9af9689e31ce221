#pragma once

#include <filesystem>

namespace zelk::testing {

// The build's folders, found from the running test program (build/tests).
std::filesystem::path products_folder();   // build/bin: what users get
std::filesystem::path stand_ins_folder();  // build/stand-ins
std::filesystem::path tests_folder();      // build/tests
// build/package: what the release zip is made of, and the zip itself.
std::filesystem::path package_folder();
// build/stand-ins/test-launcher: the test build of zelk-launcher.exe, which
// installs from the release site stand-in, with launcher.bat.
std::filesystem::path test_launcher_folder();
// The exit code with which the test build ends itself at ZELK_TEST_STOP_AT.
inline constexpr unsigned long test_launcher_stop_exit_code = 99;

}  // namespace zelk::testing
