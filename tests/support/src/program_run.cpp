#include "zelk/testing/program_run.h"

#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/path_text.h"
#include "zelk/text/windows_argument.h"

#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <stdexcept>
#include <thread>

namespace zelk::testing {
namespace {

using platform::UniqueHandle;

std::wstring upper(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// name (upper-cased for matching) -> the entry as written
std::map<std::wstring, std::wstring> current_environment() {
    std::map<std::wstring, std::wstring> entries;
    const platform::UniqueEnvironmentStrings block(::GetEnvironmentStringsW());
    if (!block) return entries;
    // The block is a run of NUL-terminated strings closed by an empty one, so each step skips a
    // string and its terminator.
    for (const wchar_t* entry = block.get(); *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring text(entry);
        // Names may start with '=' (the per-drive current folders).
        const auto equals = text.find(L'=', 1);
        if (equals == std::wstring::npos) continue;
        entries[upper(text.substr(0, equals))] = text;
    }
    return entries;
}

// A change with a value sets the variable, one without a value removes it. Keys are upper-cased
// because Windows ignores case in names: a change to "Path" replaces an inherited "PATH=..."
// instead of adding a second entry. The map also leaves the block sorted by upper-cased name.
std::wstring environment_block(const ProgramRun& run) {
    auto entries = run.clean_environment ? std::map<std::wstring, std::wstring>{} : current_environment();
    for (const auto& [name, value] : run.environment_changes) {
        if (value) entries[upper(name)] = name + L"=" + *value;
        else entries.erase(upper(name));
    }
    std::wstring block;
    for (const auto& [key, entry] : entries) {
        block += entry;
        block.push_back(L'\0');
    }
    // The block ends with an empty string after the last entry. Without entries two NULs are still
    // needed, one from here and one from the next line.
    if (entries.empty()) block.push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

// Both ends are created inheritable, then the parent's end loses the flag. If the child inherited
// the write end of its own standard input, it would hold that pipe open itself and wait for an end
// of input that cannot come.
void make_pipe(UniqueHandle& read_end, UniqueHandle& write_end, bool child_reads) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    if (!::CreatePipe(platform::out_param(read_end), platform::out_param(write_end), &inherit, 0))
        throw std::runtime_error("CreatePipe: " + platform::last_error_text());
    // Only the child's end is inherited.
    ::SetHandleInformation(child_reads ? write_end.get() : read_end.get(), HANDLE_FLAG_INHERIT, 0);
}

// Shared between the reading thread and PipeReader without a lock, so bytes may be touched from
// outside only after the thread has ended.
struct Drain {
    HANDLE pipe;
    std::string bytes;
};

// Ends when ReadFile fails, which happens once the last write end is closed or when finish()
// cancels the read.
DWORD WINAPI drain(void* context) {
    auto& drain = *static_cast<Drain*>(context);
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(drain.pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) drain.bytes.append(buffer, got);
    return 0;
}

// Reads a pipe on a thread of its own until the writers are gone. A
// grandchild that inherited the write end may keep it open after the child
// ended; finish() then stops waiting after a grace period.
class PipeReader {
public:
    // The thread keeps the address of drain_, so a PipeReader must stay where it was built;
    // Running therefore creates it in place with emplace.
    explicit PipeReader(HANDLE pipe) : drain_{pipe, {}} {
        thread_.reset(::CreateThread(nullptr, 0, drain, &drain_, 0, nullptr));
        if (!thread_) throw std::runtime_error("CreateThread: " + platform::last_error_text());
    }
    // Call it once, as it moves the bytes out. The second wait matters after a cancelled read: the
    // thread may still be appending until it has ended.
    std::string finish() {
        if (::WaitForSingleObject(thread_.get(), 5000) == WAIT_TIMEOUT) {
            ::CancelSynchronousIo(thread_.get());
            ::WaitForSingleObject(thread_.get(), INFINITE);
        }
        return std::move(drain_.bytes);
    }

private:
    Drain drain_;
    UniqueHandle thread_;
};

// Memory of another process, freed there on every way out.
class RemoteMemory {
public:
    RemoteMemory(HANDLE process, SIZE_T bytes)
        : process_(process), address_(::VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}
    ~RemoteMemory() {
        if (address_ != nullptr) ::VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    }
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;
    [[nodiscard]] void* get() const { return address_; }

private:
    HANDLE process_;
    void* address_;
};

bool has_module(DWORD process_id, const std::filesystem::path& library) {
    const UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process_id));
    if (!snapshot) return false;
    MODULEENTRY32W module{};
    module.dwSize = sizeof module;
    for (bool more = ::Module32FirstW(snapshot.get(), &module); more; more = ::Module32NextW(snapshot.get(), &module))
        if (_wcsicmp(module.szExePath, library.c_str()) == 0) return true;
    return false;
}

// LoadLibraryW of the library on a thread of ours in the suspended process;
// kernel32 lies at the same address in every process of the session.
void load_library_into(HANDLE process, const std::filesystem::path& library) {
    const std::wstring& name = library.native();
    const SIZE_T bytes = (name.size() + 1) * sizeof(wchar_t);
    const RemoteMemory remote_name(process, bytes);
    if (remote_name.get() == nullptr) throw std::runtime_error("VirtualAllocEx: " + platform::last_error_text());
    if (!::WriteProcessMemory(process, remote_name.get(), name.c_str(), bytes, nullptr))
        throw std::runtime_error("WriteProcessMemory: " + platform::last_error_text());
    const auto load_library = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
    const UniqueHandle thread(::CreateRemoteThread(process, nullptr, 0, load_library, remote_name.get(), 0, nullptr));
    if (!thread) throw std::runtime_error("CreateRemoteThread: " + platform::last_error_text());
    if (::WaitForSingleObject(thread.get(), 120000) != WAIT_OBJECT_0)
        throw std::runtime_error("LoadLibraryW of " + text::utf8_of_path(library) + " did not return");
    // The thread's exit code is the module's handle cut to 32 bits, which
    // may be 0 for a module at a high base: then the module list says.
    DWORD loaded = 0;
    if (::GetExitCodeThread(thread.get(), &loaded) && loaded != 0) return;
    if (!has_module(::GetProcessId(process), library))
        throw std::runtime_error("LoadLibraryW of " + text::utf8_of_path(library) + " failed in the started program");
}

}  // namespace

std::wstring quote_argument(const std::wstring& argument) {
    const std::u16string quoted = text::quote_windows_argument(std::u16string(argument.begin(), argument.end()));
    return {quoted.begin(), quoted.end()};
}

// The readers borrow the raw handles of out_read and err_read, which must stay open until both
// finish() calls have returned.
struct StartedProgram::Running {
    UniqueHandle process;
    DWORD id = 0;
    std::optional<PipeReader> out_reader;
    std::optional<PipeReader> err_reader;
    UniqueHandle out_read, err_read;
};

StartedProgram::StartedProgram(const ProgramRun& run) : running_(std::make_unique<Running>()) {
    UniqueHandle out_write, err_write, in_read, in_write;
    make_pipe(running_->out_read, out_write, false);
    make_pipe(running_->err_read, err_write, false);
    if (run.standard_input) {
        make_pipe(in_read, in_write, true);
    } else {
        SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
        in_read.reset(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                    nullptr));
    }

    std::wstring command_line = quote_argument(run.program.native());
    for (const auto& argument : run.arguments) command_line += L" " + quote_argument(argument);
    std::wstring environment = environment_block(run);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read.get();
    startup.hStdOutput = out_write.get();
    startup.hStdError = err_write.get();
    platform::UniqueProcessInformation process;
    const std::wstring folder = run.working_folder ? run.working_folder->native() : std::wstring();
    if (!::CreateProcessW(run.program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                          CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW |
                              (run.library_at_start ? CREATE_SUSPENDED : 0),
                          environment.data(), folder.empty() ? nullptr : folder.c_str(), &startup,
                          platform::out_param(process))) {
        throw std::runtime_error("cannot start " + text::utf8_of_path(run.program) + ": " +
                                 platform::last_error_text());
    }
    if (run.library_at_start) {
        try {
            load_library_into(process.process.get(), *run.library_at_start);
        } catch (...) {
            ::TerminateProcess(process.process.get(), 259);
            throw;
        }
        ::ResumeThread(process.thread.get());
    }
    running_->process = std::move(process.process);
    running_->id = process.process_id;
    out_write.reset();
    err_write.reset();
    in_read.reset();

    running_->out_reader.emplace(running_->out_read.get());
    running_->err_reader.emplace(running_->err_read.get());
    if (run.standard_input) {
        std::thread writer([input = *run.standard_input, pipe = std::move(in_write)]() mutable {
            DWORD written = 0;
            ::WriteFile(pipe.get(), input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
            pipe.reset();
        });
        writer.detach();  // a child that never reads must not hang the test
    }
}

StartedProgram::~StartedProgram() { end(); }

DWORD StartedProgram::id() const { return running_->id; }

bool StartedProgram::running() const {
    return !result_ && ::WaitForSingleObject(running_->process.get(), 0) == WAIT_TIMEOUT;
}

std::optional<ProgramResult> StartedProgram::wait(std::chrono::milliseconds limit) {
    if (result_) return result_;
    if (::WaitForSingleObject(running_->process.get(), static_cast<DWORD>(limit.count())) == WAIT_TIMEOUT)
        return std::nullopt;
    ProgramResult result;
    // The readers are joined only after the process has ended. Their bytes can be taken once,
    // which is why the result is kept in result_.
    result.standard_output = running_->out_reader->finish();
    result.standard_error = running_->err_reader->finish();
    ::GetExitCodeProcess(running_->process.get(), &result.exit_code);
    result_ = std::move(result);
    return result_;
}

ProgramResult StartedProgram::end() {
    bool timed_out = false;
    if (!result_ && ::WaitForSingleObject(running_->process.get(), 0) == WAIT_TIMEOUT) {
        timed_out = true;
        ::TerminateProcess(running_->process.get(), 259);
        ::WaitForSingleObject(running_->process.get(), INFINITE);
    }
    // The process has ended by now, so a wait of zero cannot come back empty. The flag is also
    // written into result_, so that later calls to wait() or end() report the same.
    ProgramResult result = *wait(std::chrono::milliseconds(0));
    result.timed_out = result.timed_out || timed_out;
    result_->timed_out = result.timed_out;
    return result;
}

ProgramResult run_program(const ProgramRun& run) {
    StartedProgram program(run);
    // When the time is up, end() returns the output gathered so far with timed_out set, unless the
    // process ended by itself just in between.
    if (auto result = program.wait(run.time_limit)) return std::move(*result);
    return program.end();
}

}  // namespace zelk::testing
