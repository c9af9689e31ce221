// The fault guard: work run on this thread so that an exception raised
// inside it that nothing under the call handles (an access violation, an
// illegal instruction, a breakpoint, a division by zero, a stack overflow,
// ...) ends only that work. The thread goes on from where the guarded call
// began, with the exception's code and address.
//
// The guard acts after the called code's own handlers: a fault that the
// callee catches itself (a probe of memory under its own exception frame)
// stays the callee's, and the call returns normally. Exceptions raised on
// purpose (C++ throws, OutputDebugString, RaiseException with a code of its
// own) pass on to their handlers, and faults outside a guarded call or on
// another thread are passed on untouched.
//
// A fault skips the rest of the work without unwinding it: the work should
// own nothing that needs freeing (it is meant for calls into the title and
// into mods). Only a mod's exception that may not be continued (an
// MSVC-built mod's C++ throw) unwinds the frames under the call, as an
// __except block would. After a stack overflow the stack's guard page is
// put back, so the thread can overflow and be caught again.
#pragma once

#include "runtime/guard/thread_slot.h"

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
    // For a mod's code: the innermost place on the faulting stack inside
    // the mod's own module, when the exception came from outside it (a
    // RaiseException, a system function handed a bad pointer); 0 otherwise.
    std::uintptr_t from = 0;
    friend bool operator==(const Fault&, const Fault&) = default;
};

// "{} ({:#x}) at {}": the kind, the code, and "title+{:#x}" within the 256 MiB above title_base, else the address.
// A title_base of 0 (not known) always gives the address.
std::string describe_fault(const Fault& fault, std::uintptr_t title_base);
// The same with the place already named ("zelk.dll+0x1a2b", ...).
std::string describe_fault_at(std::uint32_t code, std::string_view place);

// The kind of fault an exception code names ("access violation", ...,
// "fault" for a code not in the table).
std::string_view fault_kind(std::uint32_t code);

namespace detail {

// One guarded call in progress on a thread, on that thread's stack.
struct GuardFrame {
    // Set by zelk_guard_run: its stack pointer, which is also its frame as
    // the system's unwinding names it. 0 once an exception used it.
    std::uintptr_t resume_stack;
    Fault fault;  // written when the call faulted
    GuardFrame* outer;
    // A mod's code: the guard takes every structured exception; the
    // title's: processor faults only.
    bool mod_code;
    const void* module;  // where the mod's DLL begins, when known
    // Set while a handler of the guard walks the faulting stack: a fault
    // in that walk is the guarded call's too.
    bool walking;
};

// The thread's innermost guarded call, for the guard's vectored handler.
extern ThreadSlot innermost_frame;

extern "C" int zelk_guard_run(void (*work)(void*), void* context, GuardFrame* frame);

// Makes the frame this thread's innermost one, and its outer one again when
// the call ends, also when a C++ exception leaves the work.
class ArmedFrame {
public:
    explicit ArmedFrame(GuardFrame& frame) : frame_(frame) {
        frame_.outer = static_cast<GuardFrame*>(innermost_frame.get());
        innermost_frame.set(&frame_);
    }
    ~ArmedFrame() {
        frame_.resume_stack = 0;
        innermost_frame.set(frame_.outer);
    }
    ArmedFrame(const ArmedFrame&) = delete;
    ArmedFrame& operator=(const ArmedFrame&) = delete;

private:
    GuardFrame& frame_;
};

// What a call that faulted returns (after a stack overflow, with the
// thread's guard page back).
[[gnu::cold]] std::unexpected<Fault> fault_of(const GuardFrame& frame);

// Inline, as every call into the title or a mod makes one: it costs a few
// nanoseconds. A C++ exception thrown by the work goes on to the caller,
// with the guard disarmed first.
inline std::expected<void, Fault> run(void (*work)(void* context), void* context, bool mod_code, const void* module) {
    GuardFrame frame;
    frame.mod_code = mod_code;
    frame.module = module;
    frame.walking = false;
    int faulted = 0;
    {
        ArmedFrame armed(frame);
        faulted = zelk_guard_run(work, context, &frame);
    }
    if (faulted == 0) [[likely]]
        return {};
    return fault_of(frame);
}

inline std::expected<void, Fault> run_guarded(void (*work)(void* context), void* context) {
    return run(work, context, false, nullptr);
}

}  // namespace detail

// Runs work(context) on this thread; a processor fault raised inside it that
// nothing under the call handles ends only that work.
// A C++ exception must not leave `work` (it would end the process here);
// `guarded` below lets one through, the guard disarmed.
inline std::expected<void, Fault> guarded_call(void (*work)(void* context), void* context) noexcept {
    return detail::run(work, context, false, nullptr);
}

// The same for a call into a mod whose DLL begins at `module`: any
// structured exception that nothing under the call handles ends the work
// (a foreign C++ exception, a RaiseException of the mod's, a processor
// fault); a C++ exception of this compiler still passes through to the
// caller, who catches it.
inline std::expected<void, Fault> guarded_mod_call(void (*work)(void* context), void* context, const void* module) {
    return detail::run(work, context, true, module);
}

// guarded_call for a lambda or any callable.
template <typename Work>
std::expected<void, Fault> guarded(Work&& work) {
    using Stored = std::remove_reference_t<Work>;
    return detail::run_guarded([](void* context) { (*static_cast<Stored*>(context))(); },
                               const_cast<void*>(static_cast<const void*>(&work)));
}

// guarded_mod_call for a lambda or any callable.
template <typename Work>
std::expected<void, Fault> guarded_mod(const void* module, Work&& work) {
    using Stored = std::remove_reference_t<Work>;
    return guarded_mod_call([](void* context) { (*static_cast<Stored*>(context))(); },
                            const_cast<void*>(static_cast<const void*>(&work)), module);
}

}  // namespace zelk::host::guard
