// RAII owners for Windows handles: every HANDLE, HMODULE, find handle,
// started process and block of LocalAlloc memory that Zelk gets lives in one
// of these, so no return path leaks it. out_param hands an owner to a call
// that writes its handle through a pointer.
#pragma once

#include <windows.h>

#include <utility>

namespace zelk::platform {

template <typename Traits>
class UniqueOwner {
public:
    using Value = typename Traits::Value;

    UniqueOwner() = default;
    explicit UniqueOwner(Value value) : value_(value) {}
    UniqueOwner(const UniqueOwner&) = delete;
    UniqueOwner& operator=(const UniqueOwner&) = delete;
    UniqueOwner(UniqueOwner&& other) noexcept : value_(std::exchange(other.value_, Traits::invalid())) {}
    UniqueOwner& operator=(UniqueOwner&& other) noexcept {
        if (this != &other) reset(std::exchange(other.value_, Traits::invalid()));
        return *this;
    }
    ~UniqueOwner() { reset(); }

    [[nodiscard]] Value get() const { return value_; }
    [[nodiscard]] bool valid() const { return Traits::is_valid(value_); }
    explicit operator bool() const { return valid(); }

    // Gives up ownership without closing, for handing a handle to an API
    // that takes it over.
    [[nodiscard]] Value release() { return std::exchange(value_, Traits::invalid()); }

    void reset(Value value = Traits::invalid()) {
        if (Traits::is_valid(value_)) Traits::close(value_);
        value_ = value;
    }

private:
    Value value_ = Traits::invalid();
};

// Kernel objects: files, processes, threads, snapshots. Both null and
// INVALID_HANDLE_VALUE count as "no handle", since APIs disagree on which
// one they return on failure.
struct KernelHandleTraits {
    using Value = HANDLE;
    static Value invalid() { return nullptr; }
    static bool is_valid(Value value) { return value != nullptr && value != INVALID_HANDLE_VALUE; }
    static void close(Value value) { ::CloseHandle(value); }
};

struct FindHandleTraits {
    using Value = HANDLE;
    static Value invalid() { return INVALID_HANDLE_VALUE; }
    static bool is_valid(Value value) { return value != nullptr && value != INVALID_HANDLE_VALUE; }
    static void close(Value value) { ::FindClose(value); }
};

struct ModuleTraits {
    using Value = HMODULE;
    static Value invalid() { return nullptr; }
    static bool is_valid(Value value) { return value != nullptr; }
    static void close(Value value) { ::FreeLibrary(value); }
};

// Memory that Windows allocated with LocalAlloc and handed over
// (FormatMessageW's buffer, CommandLineToArgvW's list): T* points at it.
template <typename T>
struct LocalMemoryTraits {
    using Value = T*;
    static Value invalid() { return nullptr; }
    static bool is_valid(Value value) { return value != nullptr; }
    static void close(Value value) { ::LocalFree(value); }
};

// A view of a file mapping (MapViewOfFile).
struct MappedViewTraits {
    using Value = void*;
    static Value invalid() { return nullptr; }
    static bool is_valid(Value value) { return value != nullptr; }
    static void close(Value value) { ::UnmapViewOfFile(value); }
};

// The environment block GetEnvironmentStringsW hands over.
struct EnvironmentStringsTraits {
    using Value = wchar_t*;
    static Value invalid() { return nullptr; }
    static bool is_valid(Value value) { return value != nullptr; }
    static void close(Value value) { ::FreeEnvironmentStringsW(value); }
};

using UniqueHandle = UniqueOwner<KernelHandleTraits>;
using UniqueFindHandle = UniqueOwner<FindHandleTraits>;
using UniqueModule = UniqueOwner<ModuleTraits>;
template <typename T>
using UniqueLocalMemory = UniqueOwner<LocalMemoryTraits<T>>;
using UniqueEnvironmentStrings = UniqueOwner<EnvironmentStringsTraits>;
using UniqueMappedView = UniqueOwner<MappedViewTraits>;

// The process and its first thread that CreateProcessW started.
struct UniqueProcessInformation {
    UniqueHandle process;
    UniqueHandle thread;
    DWORD process_id = 0;
    DWORD thread_id = 0;
};

// What out_param returns: a place for the call to write into, handed to the
// owner when the full expression of the call ends, success or not.
//     UniqueHandle copy;
//     if (!::DuplicateHandle(..., out_param(copy), ...)) return error;
template <typename Traits>
class OutParameter {
public:
    explicit OutParameter(UniqueOwner<Traits>& owner) : owner_(owner) {}
    OutParameter(const OutParameter&) = delete;
    OutParameter& operator=(const OutParameter&) = delete;
    ~OutParameter() { owner_.reset(value_); }
    operator typename Traits::Value*() { return &value_; }

private:
    UniqueOwner<Traits>& owner_;
    typename Traits::Value value_ = Traits::invalid();
};

class ProcessInformationOut {
public:
    explicit ProcessInformationOut(UniqueProcessInformation& owner) : owner_(owner) {}
    ProcessInformationOut(const ProcessInformationOut&) = delete;
    ProcessInformationOut& operator=(const ProcessInformationOut&) = delete;
    ~ProcessInformationOut() {
        owner_.process.reset(information_.hProcess);
        owner_.thread.reset(information_.hThread);
        owner_.process_id = information_.dwProcessId;
        owner_.thread_id = information_.dwThreadId;
    }
    operator PROCESS_INFORMATION*() { return &information_; }

private:
    UniqueProcessInformation& owner_;
    PROCESS_INFORMATION information_{};
};

template <typename Traits>
OutParameter<Traits> out_param(UniqueOwner<Traits>& owner) {
    return OutParameter<Traits>(owner);
}
inline ProcessInformationOut out_param(UniqueProcessInformation& owner) { return ProcessInformationOut(owner); }

}  // namespace zelk::platform
