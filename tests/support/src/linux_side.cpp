/*
 * Runs Linux programs from a Windows process under Wine and hands back their exit code and output.
 * run_linux_program lets /bin/sh write both streams and the status into a temporary folder, polls
 * for the status file and then reads the three files. linux_path supplies the Linux names that the
 * shell script needs. LinuxLink builds on both: it creates a symbolic link with ln and removes it
 * again with rm.
 */
#include "zelk/testing/linux_side.h"

#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/testing/temporary_folder.h"
#include "zelk/text/path_text.h"

#include <fmt/format.h>

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace zelk::testing {
namespace {

// Relies on Wine's drive Z: standing for the Linux root, so /bin/sh becomes Z:\bin\sh.
std::wstring windows_path_of_linux(const std::string& linux_name) {
    std::wstring path = L"Z:" + platform::wide_from_utf8(linux_name);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

}  // namespace

std::string linux_path(const std::filesystem::path& path) {
    // Wine's own export for the Linux name of a Windows path.
    using UnixFileName = char*(__cdecl*)(const wchar_t*);
    const auto unix_file_name =
        reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unix_file_name == nullptr) throw std::runtime_error("not running under Wine");
    char* name = unix_file_name(std::filesystem::absolute(path).c_str());
    if (name == nullptr) throw std::runtime_error("no Linux name for " + text::utf8_of_path(path));
    // Wine allocates the name on the process heap, so it is copied first and then given back with
    // HeapFree, not with free or delete.
    std::string text(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return text;
}

ProgramResult run_linux_program(const std::string& program, const std::vector<std::string>& arguments,
                                std::chrono::milliseconds limit) {
    // Wine starts a Linux program but hands back no process to wait on or
    // to take an exit code from: a shell around it leaves both in files.
    const TemporaryFolder folder;
    const std::string out = linux_path(folder.path() / L"out"), err = linux_path(folder.path() / L"err");
    const std::string status = linux_path(folder.path() / L"status");
    // sh -c takes the first word after the script as $0 and the rest as "$@", so the program and
    // its arguments stay out of the script text. The status goes to status.part and is then
    // renamed: the polling loop cannot see a half-written number, and both output files are
    // complete by the time status exists.
    const std::string script =
        fmt::format("\"$0\" \"$@\" >'{}' 2>'{}'; echo $? >'{}.part'; mv '{}.part' '{}'", out, err, status, status, status);
    std::wstring command_line = quote_argument(L"/bin/sh") + L" -c " + quote_argument(platform::wide_from_utf8(script)) +
                                L" " + quote_argument(platform::wide_from_utf8(program));
    for (const std::string& argument : arguments) command_line += L" " + quote_argument(platform::wide_from_utf8(argument));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    platform::UniqueProcessInformation process;
    if (!::CreateProcessW(windows_path_of_linux("/bin/sh").c_str(), command_line.data(), nullptr, nullptr, FALSE, 0,
                          nullptr, nullptr, &startup, platform::out_param(process)))
        throw std::runtime_error("cannot start " + program + ": " + platform::last_error_text());

    ProgramResult result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(folder.path() / L"status")) {
        // The file is looked for before the clock, so even a limit of zero checks once. A
        // timed-out result carries no output.
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timed_out = true;
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    result.exit_code = static_cast<DWORD>(std::stoul(read_file(folder.path() / L"status")));
    result.standard_output = read_file(folder.path() / L"out");
    result.standard_error = read_file(folder.path() / L"err");
    return result;
}

// The target is handed to ln as written, while the link's own Windows path is translated first.
LinuxLink::LinuxLink(std::filesystem::path link, const std::string& target) : link_(std::move(link)) {
    const ProgramResult made = run_linux_program("/bin/ln", {"-s", target, linux_path(link_)});
    if (made.timed_out || made.exit_code != 0)
        throw std::runtime_error("ln -s " + target + " failed: " + made.standard_error);
}

LinuxLink::~LinuxLink() {
    try {
        (void)run_linux_program("/bin/rm", {"-f", linux_path(link_)});
    } catch (const std::exception&) {
        // Nothing to be done in a destructor; the folder's removal reports it.
    }
}

}  // namespace zelk::testing
