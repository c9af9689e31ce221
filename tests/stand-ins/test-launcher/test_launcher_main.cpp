// The test build of zelk-launcher.exe (build/stand-ins/test-launcher): the
// same program as the product, except where it installs from and that it
// can stop itself hard in the middle of an install. Its main hands this
// setup to run_launcher where the product's hands launcher_install_setup();
// nothing here is ever part of build/bin/zelk-launcher.exe.
//
//   ZELK_TEST_RELEASE_ACCOUNT   the account on the release site stand-in (its
//                               scenario), under https://localhost
//   ZELK_TEST_RELEASE_ORIGIN    another origin instead (an unreachable one)
//   ZELK_TEST_ROOT_CA_FILE      the PEM root the site's certificate chains to
//   ZELK_TEST_RELEASE_KEY       the site's release key, 64 hexadecimal digits
//   ZELK_TEST_REQUEST_SECONDS   each request's time limit instead of 30 s, for
//                               tests that hold a download back while they
//                               look at it
//   ZELK_TEST_STOP_AT           a step of the client-module update ("locked",
//                               "checked", "runner-checked", "backed-up",
//                               "module-written", "state-written",
//                               "unlocked"): the process ends there at once,
//                               with exit code 99, as if the power went
#include "main/files/safe_files.h"
#include "main/install/install_setup.h"
#include "main/launcher_program.h"
#include "main/release/release_site.h"
#include "zelk/platform/windows_text.h"

#include <fmt/format.h>

#include <windows.h>

#include <charconv>

namespace zelk {
namespace {

std::string variable(const wchar_t* name, std::string_view fallback = {}) {
    const auto value = platform::environment_variable(name);
    return value ? platform::utf8_from_wide(*value) : std::string(fallback);
}

void stop_at_the_chosen_step(std::string_view step) {
    static const std::string chosen = variable(L"ZELK_TEST_STOP_AT");
    if (step == chosen) ::TerminateProcess(::GetCurrentProcess(), 99);
}

std::chrono::seconds request_time_limit() {
    const std::string seconds = variable(L"ZELK_TEST_REQUEST_SECONDS");
    int value = 0;
    const auto [end, error] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
    if (error != std::errc() || end != seconds.data() + seconds.size() || value <= 0) return std::chrono::seconds(30);
    return std::chrono::seconds(value);
}

std::string trusted_root() {
    const auto file = platform::environment_variable(L"ZELK_TEST_ROOT_CA_FILE");
    if (!file) return {};
    auto pem = read_limited(*file, json_file_limit);
    return pem ? std::move(*pem) : std::string();
}

InstallSetup test_install_setup() {
    // The settings hold a view of the roots: they stay for the whole run.
    static const std::string root = trusted_root();
    const ReleaseSite site{.origin = variable(L"ZELK_TEST_RELEASE_ORIGIN", "https://localhost"),
                           .repository_path = fmt::format("/{}/zelk", variable(L"ZELK_TEST_RELEASE_ACCOUNT", "no-account"))};
    return InstallSetup{
        .release = {.client = {.site = site, .trusted_roots_pem = root, .request_time_limit = request_time_limit()},
                    .download_base = release_download_base(site),
                    .release_key = variable(L"ZELK_TEST_RELEASE_KEY")},
        .watch_step = stop_at_the_chosen_step,
    };
}

}  // namespace
}  // namespace zelk

int main() { return zelk::run_launcher(zelk::test_install_setup()); }
