#include "runtime/guard/fault_guard.h"

#include <windows.h>

#include <mutex>

extern "C" int zelk_guard_run(void (*work)(void*), void* context, std::uintptr_t* resume_stack);
extern "C" char zelk_guard_resume[];

namespace zelk::host::guard {
namespace {

// One guarded call in progress on a thread, on that thread's stack. The
// thread's innermost one is in its TLS slot.
struct GuardFrame {
    std::uintptr_t resume_stack = 0;  // set by zelk_guard_run; 0 once a fault used it
    Fault fault;
    GuardFrame* outer = nullptr;
};

// A slot of the system's TLS, not thread_local: the handler must reach it
// without allocating, and GCC's emulated thread_local allocates on a
// thread's first use.
DWORD frame_slot = TLS_OUT_OF_INDEXES;

// Processor exceptions: what the processor raises when the work goes wrong.
// Everything else is raised on purpose by software and is none of the
// guard's business. Single steps and guard pages are left to their owners
// (a debugger, the title's own memory tricks).
bool is_processor_fault(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_BREAKPOINT:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_STACK_OVERFLOW:
    case 0xC00002B4:  // several SSE faults at once
    case 0xC00002B5:  // several SSE traps at once
    case 0xC0000409:  // fail-fast, when it is raised at all
        return true;
    default:
        return false;
    }
}

// Locks nothing, allocates nothing and logs nothing: it may run on any
// thread at any moment, the heap's lock held or not. It records the fault
// and sends the thread back to its guarded call, which reports it.
LONG CALLBACK guard_handler(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD* const record = exception->ExceptionRecord;
    // The processor's faults can be continued; software that raises one of
    // their codes as not continuable means it to end somewhere else.
    if (!is_processor_fault(record->ExceptionCode) || (record->ExceptionFlags & EXCEPTION_NONCONTINUABLE) != 0) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    // TlsGetValue clears the thread's last error; the fault's owner may
    // still want it.
    const DWORD last_error = ::GetLastError();
    auto* const frame = static_cast<GuardFrame*>(::TlsGetValue(frame_slot));
    ::SetLastError(last_error);
    if (frame == nullptr || frame->resume_stack == 0) return EXCEPTION_CONTINUE_SEARCH;

    frame->fault = {static_cast<std::uint32_t>(record->ExceptionCode),
                    reinterpret_cast<std::uintptr_t>(record->ExceptionAddress)};
    CONTEXT* const context = exception->ContextRecord;
    context->Rsp = frame->resume_stack;
    context->Rip = reinterpret_cast<DWORD64>(zelk_guard_resume);
    frame->resume_stack = 0;
    return EXCEPTION_CONTINUE_EXECUTION;
}

void install_once() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        frame_slot = ::TlsAlloc();
        // First in line: a fault of a guarded call is the host's to answer.
        if (frame_slot != TLS_OUT_OF_INDEXES) ::AddVectoredExceptionHandler(1, guard_handler);
    });
}

// Makes the frame this thread's innermost one, and its outer one again when
// the call ends, also when a C++ exception leaves the work.
class ArmedFrame {
public:
    explicit ArmedFrame(GuardFrame& frame) : frame_(frame) {
        frame_.outer = static_cast<GuardFrame*>(::TlsGetValue(frame_slot));
        ::TlsSetValue(frame_slot, &frame_);
    }
    ~ArmedFrame() {
        frame_.resume_stack = 0;
        ::TlsSetValue(frame_slot, frame_.outer);
    }
    ArmedFrame(const ArmedFrame&) = delete;
    ArmedFrame& operator=(const ArmedFrame&) = delete;

private:
    GuardFrame& frame_;
};

}  // namespace

namespace detail {

std::expected<void, Fault> run_guarded(void (*work)(void* context), void* context) {
    install_once();
    if (frame_slot == TLS_OUT_OF_INDEXES) {
        // No TLS slot left in the process: the work runs unguarded rather
        // than not at all.
        work(context);
        return {};
    }
    GuardFrame frame;
    int faulted = 0;
    {
        ArmedFrame armed(frame);
        faulted = zelk_guard_run(work, context, &frame.resume_stack);
    }
    if (faulted != 0) return std::unexpected(frame.fault);
    return {};
}

}  // namespace detail

std::expected<void, Fault> guarded_call(void (*work)(void* context), void* context) noexcept {
    return detail::run_guarded(work, context);
}

}  // namespace zelk::host::guard
