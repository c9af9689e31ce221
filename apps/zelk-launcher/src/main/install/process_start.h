// Starting a program that outlives the launcher: no waiting, and nothing of
// the launcher's but the standard handles it is given.
#pragma once

#include <windows.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace zelk {

struct ProcessStart {
    std::filesystem::path program;
    std::wstring command_line;                          // the program's own name first
    std::optional<std::filesystem::path> working_folder;  // nothing: the launcher's
    std::optional<std::wstring> environment_block;      // nothing: the launcher's environment
    // The new process's standard input, output and error; they must be
    // inheritable. They are the only handles it inherits: anything else the
    // launcher holds (pipes it was given, the lock file) stays with it.
    HANDLE standard_input = nullptr;
    HANDLE standard_output = nullptr;
    HANDLE standard_error = nullptr;
    DWORD creation_flags = 0;
};

// Starts the process and closes the launcher's handles to it at once. The
// error is the platform's text.
std::expected<void, std::string> start_process(const ProcessStart& start);

}  // namespace zelk
