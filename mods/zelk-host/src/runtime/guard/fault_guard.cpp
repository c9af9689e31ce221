#include "runtime/guard/fault_guard.h"

#include "runtime/guard/thread_slot.h"

#include <windows.h>

using zelk::host::guard::detail::GuardFrame;

extern "C" char zelk_guard_resume[];
extern "C" EXCEPTION_DISPOSITION zelk_guard_frame_handler(EXCEPTION_RECORD* record, void* establisher, CONTEXT* context,
                                                          DISPATCHER_CONTEXT* dispatcher);

namespace zelk::host::guard {
namespace {

// Where zelk_guard_run keeps the address of its GuardFrame in its own frame.
constexpr std::uintptr_t frame_pointer_offset = 0xC8;


// C++ exceptions of this compiler (a throw, its unwinding, a forced
// unwind): the C++ runtime's own, which its catch blocks take.
bool is_this_compilers_cxx_exception(DWORD code) {
    return code == 0x20474343 || code == 0x21474343 || code == 0x22474343;
}

// Processor exceptions: what the processor raises when the work goes wrong.
// For the title's code everything else is raised on purpose by software and
// is none of the guard's business. Single steps and guard pages are left to
// their owners (a debugger, the title's own memory tricks).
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

bool continuable(const EXCEPTION_RECORD& record) { return (record.ExceptionFlags & EXCEPTION_NONCONTINUABLE) == 0; }

// Whether the exception is this guarded call's to take, once nothing under
// it handled it. The processor's faults can be continued; software that
// raises one of their codes as not continuable means it to end somewhere
// else. A mod's exceptions are all its own, whatever their flags, but for
// C++ throws, which the caller's catch takes.
bool takes(const GuardFrame& frame, const EXCEPTION_RECORD& record) {
    if (frame.mod_code) return !is_this_compilers_cxx_exception(record.ExceptionCode);
    return is_processor_fault(record.ExceptionCode) && continuable(record);
}

struct StackBounds {
    std::uintptr_t low = 0, high = 0;
};

// From the thread's own block: its stack's base at gs:0x08, its lowest
// committed address at gs:0x10.
StackBounds this_threads_stack() {
    StackBounds stack;
    asm volatile("movq %%gs:0x10, %0\n\tmovq %%gs:0x08, %1" : "=r"(stack.low), "=r"(stack.high));
    return stack;
}

bool inside_stack(std::uintptr_t address, const StackBounds& stack) {
    return address >= stack.low && address + 8 <= stack.high && (address & 7) == 0;
}

// Walks the faulting thread's frames from `from` upwards, as the system's
// dispatch walks them (a function without unwind data counts as a leaf),
// calling visit(rip) for each frame's place, until the walk reaches the
// frame `target` (true) or can go no further: a frame outside the stack, out
// of order, or past the target (false). Allocates and locks nothing of its
// own; the lookups are the ones the dispatch itself makes.
template <typename Visit>
bool walk_to(const CONTEXT& from, std::uintptr_t target, Visit&& visit) {
    const StackBounds stack = this_threads_stack();
    CONTEXT walk = from;
    for (;;) {
        visit(walk.Rip);
        if (!inside_stack(walk.Rsp, stack)) return false;
        DWORD64 image_base = 0;
        PRUNTIME_FUNCTION function = ::RtlLookupFunctionEntry(walk.Rip, &image_base, nullptr);
        if (function == nullptr) {
            walk.Rip = *reinterpret_cast<const DWORD64*>(walk.Rsp);
            walk.Rsp += 8;
            continue;
        }
        void* handler_data = nullptr;
        DWORD64 establisher = 0;
        const DWORD64 before = walk.Rsp;
        ::RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, walk.Rip, function, &walk, &handler_data, &establisher,
                           nullptr);
        if (establisher == target) return true;
        if (establisher > target || !inside_stack(establisher, stack) || walk.Rsp <= before) return false;
    }
}

std::uintptr_t module_end(const void* module) {
    const auto* base = static_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    return reinterpret_cast<std::uintptr_t>(base) + nt->OptionalHeader.SizeOfImage;
}

// The innermost place on the faulting stack inside the mod's DLL, when the
// exception came from outside it; 0 when it came from inside or no frame
// lies there.
std::uintptr_t place_in_module(GuardFrame& frame, const EXCEPTION_RECORD& record, const CONTEXT& context) {
    const auto begin = reinterpret_cast<std::uintptr_t>(frame.module);
    const std::uintptr_t end = module_end(frame.module);
    const auto inside = [&](std::uintptr_t address) { return address >= begin && address < end; };
    if (inside(reinterpret_cast<std::uintptr_t>(record.ExceptionAddress))) return 0;
    std::uintptr_t found = 0;
    frame.walking = true;
    walk_to(context, frame.resume_stack, [&](std::uintptr_t rip) {
        if (found == 0 && inside(rip)) found = rip;
    });
    frame.walking = false;
    return found;
}

void record_fault(GuardFrame& frame, const EXCEPTION_RECORD& record) {
    frame.fault.code = static_cast<std::uint32_t>(record.ExceptionCode);
    frame.fault.address = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
}

// Sends the thread back to its guarded call, which reports the fault.
void resume_at_the_call(GuardFrame& frame, CONTEXT& context) {
    context.Rsp = frame.resume_stack;
    context.Rip = reinterpret_cast<DWORD64>(zelk_guard_resume);
    frame.resume_stack = 0;
}

// First in line, but acting only where the frame handler could not: on a
// stack overflow (the dispatch to the frame handlers needs more stack than
// an overflow leaves; measured under Wine 8, where it ends the process), and
// on a fault whose frames the system cannot walk up to the guarded call
// (code without unwind data, a call through a null pointer): there no frame
// handler is ever asked and the fault would end the process. Everything
// else goes on to the handlers of the called code, and then to the frame
// handler below.
// Locks nothing, allocates nothing and logs nothing: it may run on any
// thread at any moment, the heap's lock held or not.
LONG CALLBACK guard_vectored_handler(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    if (!is_processor_fault(record.ExceptionCode) || !continuable(record)) return EXCEPTION_CONTINUE_SEARCH;
    auto* const frame = static_cast<GuardFrame*>(detail::innermost_frame.get());
    if (frame == nullptr || frame->resume_stack == 0) return EXCEPTION_CONTINUE_SEARCH;
    // A fault while one of the guard's handlers walked the stack: the walk
    // met what the fault broke. The fault it was walking for is the call's.
    if (frame->walking) {
        frame->walking = false;
        resume_at_the_call(*frame, *exception->ContextRecord);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    record_fault(*frame, record);
    frame->fault.from = 0;
    if (record.ExceptionCode != EXCEPTION_STACK_OVERFLOW) {
        frame->walking = true;
        const bool reachable = walk_to(*exception->ContextRecord, frame->resume_stack, [](std::uintptr_t) {});
        frame->walking = false;
        if (reachable) return EXCEPTION_CONTINUE_SEARCH;
    }
    resume_at_the_call(*frame, *exception->ContextRecord);
    return EXCEPTION_CONTINUE_EXECUTION;
}

// In place from the module's start: a guarded call pays nothing for it.
const bool vectored_handler_installed = ::AddVectoredExceptionHandler(1, guard_vectored_handler) != nullptr;

// After a stack overflow the thread's stack has no guard page left: the
// next overflow would end the process. The guard page goes back where the
// system keeps it, the lowest page of the stack still in use, so the
// thread overflows into it again (and is caught again).
void restore_stack_guard_page() {
    SYSTEM_INFO system{};
    ::GetSystemInfo(&system);
    const std::uintptr_t page = system.dwPageSize;
    int here = 0;
    MEMORY_BASIC_INFORMATION region{};
    if (::VirtualQuery(&here, &region, sizeof region) == 0) return;
    auto address = reinterpret_cast<std::uintptr_t>(region.AllocationBase);
    const auto current = reinterpret_cast<std::uintptr_t>(&here);
    while (address < current && ::VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof region) != 0) {
        const bool committed = region.State == MEM_COMMIT;
        if (committed && (region.Protect & PAGE_GUARD) != 0) return;  // still has one
        if (committed && (region.Protect & PAGE_NOACCESS) == 0) break;
        address = reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
    }
    // Never the page in use, nor the one just below it.
    if (address + 2 * page >= current) return;
    DWORD previous = 0;
    ::VirtualProtect(reinterpret_cast<void*>(address), page, PAGE_READWRITE | PAGE_GUARD, &previous);
}

}  // namespace

namespace detail {

ThreadSlot innermost_frame;

std::unexpected<Fault> fault_of(const GuardFrame& frame) {
    if (frame.fault.code == EXCEPTION_STACK_OVERFLOW) restore_stack_guard_page();
    return std::unexpected(frame.fault);
}

}  // namespace detail

}  // namespace zelk::host::guard

// The frame handler of zelk_guard_run: the system asks it only once every
// handler of the code under the guarded call has passed the exception on.
// Like the vectored handler it locks, allocates and logs nothing.
extern "C" EXCEPTION_DISPOSITION zelk_guard_frame_handler(EXCEPTION_RECORD* record, void* establisher, CONTEXT* context,
                                                          DISPATCHER_CONTEXT* dispatcher) {
    using namespace zelk::host::guard;
    if ((record->ExceptionFlags & EXCEPTION_UNWIND) != 0) return ExceptionContinueSearch;
    const auto stack = reinterpret_cast<std::uintptr_t>(establisher);
    auto* const frame = *reinterpret_cast<GuardFrame**>(stack + frame_pointer_offset);
    if (frame == nullptr || frame->resume_stack != stack || !takes(*frame, *record)) return ExceptionContinueSearch;
    record_fault(*frame, *record);
    frame->fault.from = frame->module != nullptr ? place_in_module(*frame, *record, *context) : 0;
    if (continuable(*record)) {
        resume_at_the_call(*frame, *context);
        return ExceptionContinueExecution;
    }
    // Not to be continued (a C++ exception of another compiler): the
    // frames under the call are unwound to it, as an __except block would.
    frame->resume_stack = 0;
    ::RtlUnwindEx(establisher, zelk_guard_resume, record, reinterpret_cast<void*>(1), context, dispatcher->HistoryTable);
    return ExceptionContinueSearch;  // not reached
}
