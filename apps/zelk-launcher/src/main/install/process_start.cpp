/*
 * Starts a program with CreateProcessW so that it inherits the standard handles it is given and no
 * others. start_process collects the usable handles, InheritedHandleList puts them into a thread
 * attribute list, and the extended startup information carries that list into the call. The list
 * has to live until CreateProcessW has returned, and the handle array as long as the list. When a
 * platform call that matters fails, its error text is returned and no process is started.
 */
#include "main/install/process_start.h"

#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace zelk {
namespace {

// A thread attribute list naming the handles a new process may inherit.
class InheritedHandleList {
public:
    // Call it once per object, with at least one handle, each inheritable and named once.
    std::expected<void, std::string> initialise(std::vector<HANDLE> handles) {
        handles_ = std::move(handles);
        // The first call only asks for the size needed and is expected to fail, so its result is
        // not looked at.
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_ = std::make_unique<std::byte[]>(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
        if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return std::unexpected(platform::last_error_text());
        // Set only once the list is initialised, so the destructor deletes it even when the update
        // below fails, but never touches raw storage.
        list_ = list;
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                         handles_.size() * sizeof(HANDLE), nullptr, nullptr))
            return std::unexpected(platform::last_error_text());
        return {};
    }
    // The body runs before the members are destroyed, so the list is deleted while its storage and
    // handles still exist.
    ~InheritedHandleList() {
        if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
    }
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<HANDLE> handles_;  // must outlive the list, which points into it
    std::unique_ptr<std::byte[]> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

std::expected<void, std::string> start_process(const ProcessStart& start) {
    // Null and invalid handles are left out. With input A and with B for both output and error,
    // this becomes {A, B}.
    std::vector<HANDLE> inherited;
    // The list may name each handle once only.
    for (HANDLE handle : {start.standard_input, start.standard_output, start.standard_error})
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE && std::find(inherited.begin(), inherited.end(), handle) == inherited.end())
            inherited.push_back(handle);

    STARTUPINFOEXW startup{};
    // The size of the whole extended structure, which EXTENDED_STARTUPINFO_PRESENT calls for, not
    // of the StartupInfo inside it.
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = start.standard_input;
    startup.StartupInfo.hStdOutput = start.standard_output;
    startup.StartupInfo.hStdError = start.standard_error;
    InheritedHandleList handle_list;
    // The environment block is made of wide characters; without this flag Windows would read it as
    // ANSI text.
    DWORD flags = start.creation_flags | CREATE_UNICODE_ENVIRONMENT;
    // With no usable handle there is no list, and CreateProcessW is told to inherit nothing.
    if (!inherited.empty()) {
        if (auto ready = handle_list.initialise(inherited); !ready) return std::unexpected(ready.error());
        startup.lpAttributeList = handle_list.get();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }

    std::wstring command_line = start.command_line;  // CreateProcessW may write into it
    std::optional<std::wstring> environment = start.environment_block;
    // Not waited for: the process is on its own once started, and its
    // handles go when this returns.
    platform::UniqueProcessInformation process;
    // Inheritance must be switched on for the list to work; the list then narrows it to the
    // handles named.
    if (!::CreateProcessW(start.program.c_str(), command_line.data(), nullptr, nullptr, !inherited.empty(), flags,
                          environment ? environment->data() : nullptr,
                          start.working_folder ? start.working_folder->c_str() : nullptr, &startup.StartupInfo,
                          platform::out_param(process)))
        return std::unexpected(platform::last_error_text());
    return {};
}

}  // namespace zelk
