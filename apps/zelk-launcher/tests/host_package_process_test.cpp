// The host module inside the real zelk-launcher.exe.
#include "zelk/testing/build_layout.h"
#include "zelk/testing/program_run.h"
#include "zelk/testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace zelk {
namespace {

// A batch file needs the command interpreter, so cmd.exe is started from the system folder by its
// full path. This is the product build, and its exit code has to come back through launcher.bat.
TEST(LauncherHostPackage, VerifyHostPackageThroughTheBatchFile) {
    wchar_t system[MAX_PATH];
    ::GetSystemDirectoryW(system, MAX_PATH);
    const auto result = testing::run_program(
        {.program = std::filesystem::path(system) / L"cmd.exe",
         .arguments = {L"/c", (testing::products_folder() / L"launcher.bat").native(), L"--verify-host-package",
                       L"--Check"}});  // later arguments are not looked at
    EXPECT_EQ(result.exit_code, 0u);
    EXPECT_EQ(result.standard_output, "Bundled Zelk host verified (API v4).\n");
    EXPECT_EQ(result.standard_error, "");
}

TEST(LauncherHostPackage, TheLauncherCarriesTheBuiltHostModule) {
    const std::string launcher = testing::read_file(testing::products_folder() / L"zelk-launcher.exe");
    const std::string host = testing::read_file(testing::products_folder() / L"zelk_host.dll");
    // An empty host would be found at the very start of the launcher and pass the search below
    // without proving anything.
    ASSERT_GT(host.size(), 2u);
    // Looks for the whole module as one unbroken run of bytes, so a host from another build or a
    // compressed one would not be found.
    const auto found =
        std::search(launcher.begin(), launcher.end(), std::boyer_moore_searcher(host.begin(), host.end()));
    EXPECT_NE(found, launcher.end()) << "zelk-launcher.exe does not hold the bytes of build/bin/zelk_host.dll";
}

}  // namespace
}  // namespace zelk
