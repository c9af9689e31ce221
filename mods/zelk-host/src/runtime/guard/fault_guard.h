// The fault guard: work run on this thread so that a processor exception
// raised inside it (an access violation, an illegal instruction, a
// breakpoint, a division by zero, ...) ends only that work. The thread goes
// on from where the guarded call began, with the fault's code and address.
// Exceptions raised on purpose (C++ throws, OutputDebugString,
// RaiseException with a code of its own) and faults outside a guarded call
// or on another thread are passed on untouched.
//
// A fault skips the rest of the work without unwinding it: the work should
// own nothing that needs freeing (it is meant for calls into the title).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace zelk::host::guard {

struct Fault {
    std::uint32_t code = 0;
    std::uintptr_t address = 0;
    friend bool operator==(const Fault&, const Fault&) = default;
};

// Runs work(context) on this thread; a processor exception raised inside it ends only that work.
// A C++ exception must not leave `work` (it would end the process here);
// `guarded` below lets one through, the guard disarmed.
std::expected<void, Fault> guarded_call(void (*work)(void* context), void* context) noexcept;

// "{} ({:#x}) at {}": the kind, the code, and "title+{:#x}" within the 256 MiB above title_base, else the address.
// A title_base of 0 (not known) always gives the address.
std::string describe_fault(const Fault& fault, std::uintptr_t title_base);

// The kind of fault an exception code names ("access violation", ...,
// "fault" for a code not in the table).
std::string_view fault_kind(std::uint32_t code);

namespace detail {
// guarded_call, but a C++ exception thrown by the work goes on to the
// caller, with the guard disarmed first.
std::expected<void, Fault> run_guarded(void (*work)(void* context), void* context);
}  // namespace detail

// guarded_call for a lambda or any callable.
template <typename Work>
std::expected<void, Fault> guarded(Work&& work) {
    using Stored = std::remove_reference_t<Work>;
    return detail::run_guarded([](void* context) { (*static_cast<Stored*>(context))(); },
                               const_cast<void*>(static_cast<const void*>(&work)));
}

}  // namespace zelk::host::guard
