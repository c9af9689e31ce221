#include "zelk/testing/background_program.h"

#include "zelk/platform/windows_text.h"
#include "zelk/testing/build_layout.h"
#include "zelk/testing/program_run.h"
#include "zelk/text/path_text.h"

#include <windows.h>

#include <stdexcept>

namespace zelk::testing {

BackgroundProgram::BackgroundProgram(const std::filesystem::path& program, const std::vector<std::wstring>& arguments) {
    std::wstring command_line = quote_argument(program.native());
    for (const auto& argument : arguments) command_line += L" " + quote_argument(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    platform::UniqueProcessInformation process;
    // No console at all: under Wine a console of its own is a conhost that
    // can outlive a process ended from outside, holding on to this test's
    // output pipes.
    if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                          nullptr, &startup, platform::out_param(process)))
        throw std::runtime_error("cannot start " + text::utf8_of_path(program) + ": " + platform::last_error_text());
    // The process is in the system's process list once CreateProcessW
    // has returned.
    process_ = std::move(process.process);
}

BackgroundProgram::~BackgroundProgram() { end(); }

void BackgroundProgram::end() {
    if (!process_) return;
    ::TerminateProcess(process_.get(), 1);
    ::WaitForSingleObject(process_.get(), 10000);
    process_.reset();
}

unsigned long BackgroundProgram::id() const { return process_ ? ::GetProcessId(process_.get()) : 0; }

std::filesystem::path idle_program_named(const std::filesystem::path& folder, const std::wstring& file_name) {
    const auto copy = folder / file_name;
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(stand_ins_folder() / L"idle_program.exe", copy,
                               std::filesystem::copy_options::overwrite_existing);
    return copy;
}

}  // namespace zelk::testing
