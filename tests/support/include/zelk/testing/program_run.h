// Starting a real program the way a user or a runner would, and capturing
// its exit code, standard output and standard error.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelk::testing {

struct ProgramRun {
    std::filesystem::path program;
    std::vector<std::wstring> arguments;
    std::optional<std::filesystem::path> working_folder;
    // Changes to this process's environment: a value sets, nothing removes.
    std::map<std::wstring, std::optional<std::wstring>> environment_changes;
    // Replace the whole environment instead of changing this process's one.
    bool clean_environment = false;
    // Bytes fed to standard input; nothing means the null device.
    std::optional<std::string> standard_input;
    std::chrono::milliseconds time_limit{60000};
    // A DLL in the program before any code of its own runs, as runners load
    // theirs: the program starts suspended, a thread of ours in it loads the
    // DLL (LoadLibraryW) and, once that returned, the program goes on.
    std::optional<std::filesystem::path> library_at_start;
};

struct ProgramResult {
    DWORD exit_code = 0;
    std::string standard_output;
    std::string standard_error;
    bool timed_out = false;
};

// Starts the program, waits for it (killing it past the time limit) and
// returns what it printed. Throws std::runtime_error when it cannot start.
ProgramResult run_program(const ProgramRun& run);

// A program started and left running while a test looks at it (its window,
// its console); what it prints is captured as run_program does. Ended, with
// exit code 259, when the owner goes while it still runs. `time_limit` is
// not used: the test decides how long to wait.
class StartedProgram {
public:
    // Throws std::runtime_error when it cannot start.
    explicit StartedProgram(const ProgramRun& run);
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    [[nodiscard]] DWORD id() const;
    [[nodiscard]] bool running() const;
    // What it printed and its exit code, once it has ended within `limit`;
    // nothing while it still runs.
    std::optional<ProgramResult> wait(std::chrono::milliseconds limit);
    // Ends it when it still runs (exit code 259, `timed_out`) and returns
    // what it printed.
    ProgramResult end();

private:
    struct Running;
    std::unique_ptr<Running> running_;
    std::optional<ProgramResult> result_;
};

// The Windows quoting of one argument, as CommandLineToArgvW reads it back.
std::wstring quote_argument(const std::wstring& argument);

}  // namespace zelk::testing
