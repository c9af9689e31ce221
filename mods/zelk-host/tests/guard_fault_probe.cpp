// A process for what the fault guard must not absorb: it installs the guard,
// then does what its argument names; an exception the guard passes on ends
// it with the exception's code, as it would without the guard.
//   guard_fault_probe unguarded | beside-a-guarded-thread | raised-in-guard |
//                     access-violation-raised-in-guard | after-an-escaped-exception | guarded |
//                     unguarded-left-to-wine
#include "guard_faults.h"
#include "runtime/guard/fault_guard.h"

#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace {

using zelk::host::guard::guarded;
using zelk::host::guard::guarded_call;

void nothing(void*) {}

LONG WINAPI end_with_the_code(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    std::fprintf(stderr, "unhandled exception %#lx\n", static_cast<unsigned long>(code));
    std::fflush(stderr);
    ::TerminateProcess(::GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string_view mode = argv[1];
    // An exception nobody handles ends the process with its code at once:
    // with a display, Wine would start its debugger and wait in a crash
    // dialog. The guard's handler comes first, so this sees only what the
    // guard passed on.
    // "unguarded-left-to-wine" keeps Wine's own handling, as a player's game has it.
    if (mode != "unguarded-left-to-wine") ::SetUnhandledExceptionFilter(end_with_the_code);
    guarded_call(nothing, nullptr);  // the handler is in place from here on

    if (mode == "unguarded" || mode == "unguarded-left-to-wine") {
        guard_fault_write_null(nullptr);
    } else if (mode == "beside-a-guarded-thread") {
        // Another thread waits inside a guarded call while this one faults.
        HANDLE never = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE inside = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        struct Events {
            HANDLE never, inside;
        } events{never, inside};
        ::CreateThread(
            nullptr, 0,
            [](void* context) -> DWORD {
                guarded_call(
                    [](void* inner) {
                        auto* waiting = static_cast<Events*>(inner);
                        ::SetEvent(waiting->inside);
                        ::WaitForSingleObject(waiting->never, INFINITE);
                    },
                    context);
                return 0;
            },
            &events, 0, nullptr);
        ::WaitForSingleObject(inside, INFINITE);
        guard_fault_write_null(nullptr);
    } else if (mode == "raised-in-guard") {
        guarded_call([](void*) { ::RaiseException(0xE0000123, EXCEPTION_NONCONTINUABLE, 0, nullptr); }, nullptr);
    } else if (mode == "access-violation-raised-in-guard") {
        // A fault's code, but raised by software as one nobody may continue.
        guarded_call([](void*) { ::RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr); },
                     nullptr);
    } else if (mode == "after-an-escaped-exception") {
        try {
            (void)guarded([] { throw std::runtime_error("out of the guarded work"); });
        } catch (const std::runtime_error&) {
        }
        guard_fault_write_null(nullptr);
    } else if (mode == "guarded") {
        const auto result = guarded_call(guard_fault_write_null, nullptr);
        std::printf("%s\n", result ? "no fault" : "faulted");
        return 0;
    } else {
        return 2;
    }
    std::printf("still running\n");
    return 3;
}
