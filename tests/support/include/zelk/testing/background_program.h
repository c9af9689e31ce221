// A real program left running while a test looks at the system around it
// (the process list, files it holds); ended when the owner goes.
#pragma once

#include "zelk/platform/unique_handle.h"

#include <filesystem>
#include <string>
#include <vector>

namespace zelk::testing {

class BackgroundProgram {
public:
    // Starts the program with no window; its process is in the process
    // list when this returns. Throws std::runtime_error when it cannot
    // start.
    explicit BackgroundProgram(const std::filesystem::path& program, const std::vector<std::wstring>& arguments = {});
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    // Ends the process and waits until it has ended.
    void end();
    [[nodiscard]] unsigned long id() const;

private:
    platform::UniqueHandle process_;
};

// Copies the idle stand-in (build/stand-ins/idle_program.exe) to
// folder/file_name, so that it runs as a process of that name.
std::filesystem::path idle_program_named(const std::filesystem::path& folder, const std::wstring& file_name);

}  // namespace zelk::testing
