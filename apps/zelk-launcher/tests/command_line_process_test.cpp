// The real zelk-launcher.exe and launcher.bat, started as a user would.
#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/testing/build_layout.h"
#include "zelk/testing/program_run.h"

#include <gtest/gtest.h>

#include <string>

namespace zelk {
namespace {

using testing::ProgramResult;
using testing::ProgramRun;

// The build's one version, as its CMake project names it.
const std::string version_line = "Zelk Launcher " ZELK_VERSION "\n";

const std::string usage =
    "launcher.bat [--check | --install-only | --setup | --open-mods | --list] [--runner EXE] [--profile FILE] "
    "[--mods-dir FOLDER]\n";

ProgramResult run_launcher(std::vector<std::wstring> arguments) {
    return testing::run_program({.program = testing::products_folder() / L"zelk-launcher.exe",
                                 .arguments = std::move(arguments)});
}

// launcher.bat through cmd, the way a user's command prompt runs it.
ProgramResult run_batch_file(std::vector<std::wstring> arguments) {
    std::vector<std::wstring> command = {L"/c", (testing::products_folder() / L"launcher.bat").native()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    wchar_t system[MAX_PATH];
    ::GetSystemDirectoryW(system, MAX_PATH);
    return testing::run_program({.program = std::filesystem::path(system) / L"cmd.exe", .arguments = command});
}

struct ExpectedRun {
    std::vector<std::wstring> arguments;
    DWORD exit_code;
    std::string standard_output;
    std::string standard_error;
};

class LauncherCommandLine : public ::testing::TestWithParam<ExpectedRun> {};

TEST_P(LauncherCommandLine, PrintsAndExitsAsSpecified) {
    const auto result = run_launcher(GetParam().arguments);
    EXPECT_EQ(result.exit_code, GetParam().exit_code);
    EXPECT_EQ(result.standard_output, GetParam().standard_output);
    EXPECT_EQ(result.standard_error, GetParam().standard_error);
}

INSTANTIATE_TEST_SUITE_P(
    Options, LauncherCommandLine,
    ::testing::Values(
        ExpectedRun{{L"--help"}, 0, usage, ""},
        ExpectedRun{{L"--profile", L"x", L"-h"}, 0, usage, ""},
        ExpectedRun{{L"/?"}, 0, usage, ""},
        ExpectedRun{{L"--version"}, 0, version_line, ""},
        ExpectedRun{{L"--list", L"--version", L"--bogus"}, 0, version_line, ""},
        ExpectedRun{{L"--Check"}, 1, "", "Zelk Launcher: Unknown option: --Check\n"},
        ExpectedRun{{L"--runner"}, 1, "", "Zelk Launcher: --runner requires the runner's program\n"},
        ExpectedRun{{L"--check", L"--setup"}, 1, "", "Zelk Launcher: --check and --setup cannot be combined.\n"},
        ExpectedRun{{L"--open-mods", L"--install-only"},
                    1,
                    "",
                    "Zelk Launcher: --open-mods cannot be combined with --check, --setup or --install-only.\n"},
        ExpectedRun{{L"caf\u00e9"}, 1, "", "Zelk Launcher: Unknown option: caf\xC3\xA9\n"}));

TEST(LauncherBatchFile, PassesArgumentsAndExitCodeThrough) {
    const auto help = run_batch_file({L"--help"});
    EXPECT_EQ(help.exit_code, 0u);
    EXPECT_EQ(help.standard_output, usage);

    const auto version = run_batch_file({L"--version"});
    EXPECT_EQ(version.exit_code, 0u);
    EXPECT_EQ(version.standard_output, version_line);

    const auto unknown = run_batch_file({L"--Check"});
    EXPECT_EQ(unknown.exit_code, 1u);
    EXPECT_EQ(unknown.standard_error, "Zelk Launcher: Unknown option: --Check\n");
}

// A standard output that takes nothing and says so: the writing end of a
// non-blocking pipe whose reader reads nothing, where every write succeeds
// with 0 bytes written. The launcher gives the writes up and ends.
TEST(LauncherOutput, ANonBlockingPipeThatTakesNoBytesDoesNotHoldTheLauncher) {
    const std::wstring name = L"\\\\.\\pipe\\zelk-takes-nothing-" + std::to_wstring(::GetCurrentProcessId());
    const platform::UniqueHandle reader(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND,
                                                           PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 16, 16,
                                                           0, nullptr));
    ASSERT_TRUE(reader) << platform::last_error_text();
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const platform::UniqueHandle writer(::CreateFileW(name.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, 0,
                                                      &inherited, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer) << platform::last_error_text();
    DWORD no_wait = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    ASSERT_TRUE(::SetNamedPipeHandleState(writer.get(), &no_wait, nullptr, nullptr)) << platform::last_error_text();
    DWORD written = 1;
    ASSERT_TRUE(::WriteFile(writer.get(), usage.data(), static_cast<DWORD>(usage.size()), &written, nullptr));
    ASSERT_EQ(written, 0u) << "this pipe takes bytes after all: it shows nothing";

    STARTUPINFOW startup{.cb = sizeof startup};
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writer.get();
    startup.hStdError = writer.get();
    std::wstring command_line =
        testing::quote_argument((testing::products_folder() / L"zelk-launcher.exe").native()) + L" --help";
    platform::UniqueProcessInformation started;
    ASSERT_TRUE(::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                                 nullptr, &startup, platform::out_param(started)))
        << platform::last_error_text();

    const bool ended = ::WaitForSingleObject(started.process.get(), 60'000) == WAIT_OBJECT_0;
    if (!ended) ::TerminateProcess(started.process.get(), 1);
    ASSERT_TRUE(ended) << "the launcher still tried to write after 60 s";
    DWORD exit_code = 1;
    ::GetExitCodeProcess(started.process.get(), &exit_code);
    EXPECT_EQ(exit_code, 0u) << "the help that could not be shown is no failure of the run";
}

}  // namespace
}  // namespace zelk
