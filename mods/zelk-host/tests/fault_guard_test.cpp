// The fault guard with real faults on real threads: each kind of fault ends
// only the guarded work, the thread stays usable for ever more faults and
// keeps its registers, exceptions raised on purpose pass through, and a
// fault the guard must not absorb still ends a probe process with its code.
#include "guard_faults.h"
#include "runtime/guard/fault_guard.h"
#include "zelk/platform/memory_regions.h"
#include "zelk/testing/build_layout.h"
#include "zelk/testing/program_run.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

extern "C" std::uint32_t guard_check_kept_registers();

// Called from guard_check_kept_registers: 1 when the work faulted.
extern "C" int guard_test_call_faulting(void (*work)(void*)) {
    return zelk::host::guard::guarded_call(work, nullptr).has_value() ? 0 : 1;
}

namespace zelk::host::guard {
namespace {

std::uintptr_t address_of(const char* label) { return reinterpret_cast<std::uintptr_t>(label); }

struct FaultCase {
    const char* code_text;
    void (*work)(void*);
    std::uintptr_t at;
    std::uint32_t code;
    const char* kind;
};

class GuardedFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(GuardedFault, EndsOnlyTheWorkAndSaysWhatAndWhere) {
    const auto& fault = GetParam();
    const auto result = guarded_call(fault.work, nullptr);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, fault.code);
    EXPECT_EQ(result.error().address, fault.at);
    // Seen from a title whose image begins 0x40 bytes before the fault.
    const std::string place = fault.at >= 0x40 ? "title+0x40" : "0x0";
    EXPECT_EQ(describe_fault(result.error(), fault.at >= 0x40 ? fault.at - 0x40 : 0),
              std::string(fault.kind) + " (" + fault.code_text + ") at " + place);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GuardedFault,
    ::testing::Values(
        FaultCase{"0xc0000005", guard_fault_write_null, address_of(guard_fault_write_null_at), 0xC0000005,
                  "access violation"},
        FaultCase{"0xc0000005", guard_fault_read_null, address_of(guard_fault_read_null_at), 0xC0000005,
                  "access violation"},
        FaultCase{"0xc0000005", guard_fault_call_null, 0, 0xC0000005, "access violation"},
        FaultCase{"0x80000003", guard_fault_breakpoint, address_of(guard_fault_breakpoint_at), 0x80000003,
                  "breakpoint (an assert)"},
        FaultCase{"0xc000001d", guard_fault_illegal_instruction, address_of(guard_fault_illegal_instruction_at),
                  0xC000001D, "illegal instruction"},
        FaultCase{"0xc0000094", guard_fault_divide_by_zero, address_of(guard_fault_divide_by_zero_at), 0xC0000094,
                  "divide by zero"},
        FaultCase{"0xc0000096", guard_fault_privileged_instruction,
                  address_of(guard_fault_privileged_instruction_at), 0xC0000096, "fault"}));

TEST(GuardedCall, RunsWorkThatDoesNotFaultToItsEnd) {
    int ran = 0;
    const auto result = guarded_call([](void* context) { ++*static_cast<int*>(context); }, &ran);
    EXPECT_TRUE(result.has_value());
    EXPECT_EQ(ran, 1);
}

TEST(GuardedCall, GivesBackEveryRegisterTheCallerKeeps) {
    EXPECT_EQ(guard_check_kept_registers(), 0u);
}

// The lowest committed address of this thread's stack: where the committed
// region around a local variable begins.
std::uintptr_t committed_stack_start() {
    int local = 0;
    return zelk::platform::query_memory_region(reinterpret_cast<std::uintptr_t>(&local)).value().base;
}

TEST(GuardedCall, Survives10000FaultsInARowOnOneThread) {
    // Where the work's frame lies, each time: it must not drift.
    std::uintptr_t first_frame = 0;
    std::uintptr_t frame = 0;
    const auto fault_here = [&] {
        frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        guard_fault_write_null(nullptr);
    };
    ASSERT_FALSE(guarded(fault_here).has_value());
    first_frame = frame;
    const std::uintptr_t committed_before = committed_stack_start();
    int faults = 1;
    for (int round = 1; round < 10'000; ++round) {
        const auto result = guarded(fault_here);
        if (!result && result.error().address == address_of(guard_fault_write_null_at)) ++faults;
        if (frame != first_frame) break;
    }
    EXPECT_EQ(faults, 10'000);
    EXPECT_EQ(frame, first_frame);
    EXPECT_EQ(committed_stack_start(), committed_before);
    // Still an ordinary thread: calls, throws and catches work.
    int ran = 0;
    EXPECT_TRUE(guarded([&] { ++ran; }).has_value());
    EXPECT_EQ(ran, 1);
    EXPECT_THROW(throw std::runtime_error("after the faults"), std::runtime_error);
}

TEST(GuardedCall, KeepsEachThreadsFaultsToItself) {
    constexpr int threads = 8;
    constexpr int faults_each = 300;
    std::array<int, threads> caught{};
    std::array<int, threads> completed{};
    std::vector<std::thread> running;
    for (int index = 0; index < threads; ++index) {
        running.emplace_back([&, index] {
            for (int round = 0; round < faults_each; ++round) {
                // Odd rounds fault, even ones run through.
                const bool faulting = (round + index) % 2 == 1;
                const auto result =
                    guarded_call(faulting ? guard_fault_write_null : static_cast<void (*)(void*)>([](void*) {}), nullptr);
                if (!result && result.error().address == address_of(guard_fault_write_null_at)) ++caught[index];
                if (result) ++completed[index];
            }
        });
    }
    for (auto& thread : running) thread.join();
    for (int index = 0; index < threads; ++index) {
        EXPECT_EQ(caught[index], faults_each / 2) << index;
        EXPECT_EQ(completed[index], faults_each / 2) << index;
    }
}

TEST(GuardedCall, EndsOnlyTheInnerOfTwoNestedCalls) {
    bool outer_went_on = false;
    const auto outer = guarded([&] {
        const auto inner = guarded_call(guard_fault_read_null, nullptr);
        outer_went_on = !inner.has_value();
    });
    EXPECT_TRUE(outer.has_value());
    EXPECT_TRUE(outer_went_on);
}

TEST(GuardedCall, LetsACppExceptionOutOfTheWorkDisarmed) {
    // The exception leaves the inner call; a later fault in the outer work
    // must go back to the outer call, not to the inner one's dead frame.
    bool caught = false;
    bool after_the_fault = false;
    const auto outer = guarded([&] {
        try {
            (void)guarded([] { throw std::runtime_error("out of the guarded work"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
        guard_fault_write_null(nullptr);
        after_the_fault = true;
    });
    EXPECT_TRUE(caught);
    ASSERT_FALSE(outer.has_value());
    EXPECT_EQ(outer.error().address, address_of(guard_fault_write_null_at));
    EXPECT_FALSE(after_the_fault);
}

// Exceptions raised on purpose inside guarded work are someone else's:
// they reach their own handlers and the work goes on.
std::atomic<int> own_code_seen{0};
constexpr DWORD own_code = 0xE0001234;

LONG CALLBACK own_code_handler(EXCEPTION_POINTERS* exception) {
    if (exception->ExceptionRecord->ExceptionCode != own_code) return EXCEPTION_CONTINUE_SEARCH;
    ++own_code_seen;
    return EXCEPTION_CONTINUE_EXECUTION;
}

TEST(GuardedCall, PassesOnExceptionsRaisedOnPurpose) {
    bool thrown_and_caught = false;
    bool logged = false;
    bool raised = false;
    void* const handler = ::AddVectoredExceptionHandler(0, own_code_handler);
    const auto result = guarded([&] {
        try {
            throw std::runtime_error("caught inside the work");
        } catch (const std::runtime_error&) {
            thrown_and_caught = true;
        }
        ::OutputDebugStringA("the guard leaves debug output alone\n");
        logged = true;
        ::RaiseException(own_code, 0, 0, nullptr);
        raised = true;
    });
    ::RemoveVectoredExceptionHandler(handler);
    EXPECT_TRUE(result.has_value());
    EXPECT_TRUE(thrown_and_caught);
    EXPECT_TRUE(logged);
    EXPECT_TRUE(raised);
    EXPECT_EQ(own_code_seen.load(), 1);
}

// A fault that the called code handles itself is its own: the call returns
// normally, for the title's code and a mod's alike, also inside another
// guarded call.
struct OwnHandlerCase {
    const char* what;
    bool (*read_faulted)(const void* address);
};

class FaultHandledByTheCallee : public ::testing::TestWithParam<OwnHandlerCase> {};

TEST_P(FaultHandledByTheCallee, StaysTheCalleesAndTheCallReturnsNormally) {
    const auto read_faulted = GetParam().read_faulted;
    void* const unmapped = ::VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(unmapped, nullptr);
    const int readable = 7;
    const void* const module = ::GetModuleHandleW(nullptr);
    for (const bool mod_code : {false, true}) {
        bool unmapped_faulted = false, readable_faulted = true, inner_faulted = false;
        const auto probe = [&] {
            unmapped_faulted = read_faulted(unmapped);
            readable_faulted = read_faulted(&readable);
            // Once more from a guarded call inside this one.
            EXPECT_TRUE(guarded([&] { inner_faulted = read_faulted(unmapped); }).has_value());
        };
        const auto result = mod_code ? guarded_mod(module, probe) : guarded(probe);
        EXPECT_TRUE(result.has_value()) << GetParam().what << (mod_code ? ", a mod's code" : ", the title's code");
        EXPECT_TRUE(unmapped_faulted);
        EXPECT_TRUE(inner_faulted);
        EXPECT_FALSE(readable_faulted);
    }
    ::VirtualFree(unmapped, 0, MEM_RELEASE);
}

INSTANTIATE_TEST_SUITE_P(
    Probes, FaultHandledByTheCallee,
    ::testing::Values(OwnHandlerCase{"a probe under its own exception handler",
                                     [](const void* address) { return guard_probe_under_own_handler(address) == 1; }},
                      OwnHandlerCase{"IsBadReadPtr, under the system's handler",
                                     [](const void* address) { return ::IsBadReadPtr(address, 1) != FALSE; }}));

// Deep enough to overflow any stack (it never meets its end); the volatile
// frame keeps the compiler from making it a loop.
volatile int never_reached = -1;
__attribute__((noinline)) int recurse_without_end(int depth) {
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    if (depth == never_reached) return 0;
    return recurse_without_end(depth + 1) + frame[0];
}

__attribute__((noinline)) int recurse_to(int depth) {
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    return depth == 0 ? 0 : recurse_to(depth - 1) + frame[0];
}

// The stack's guard page comes back after each overflow: the thread
// overflows again and again, each time caught, and stays usable.
TEST(GuardedCall, CatchesEveryStackOverflowOfOneThread) {
    std::vector<std::uint32_t> codes;
    bool still_usable = false;
    std::thread thread([&] {
        for (int round = 0; round < 3; ++round) {
            const auto result = guarded([] { recurse_without_end(0); });
            codes.push_back(result ? 0 : result.error().code);
        }
        // 100 KiB of frames, well inside the stack, and a throw.
        still_usable = recurse_to(400) >= 0;
        try {
            throw std::runtime_error("after the overflows");
        } catch (const std::runtime_error&) {
        }
    });
    thread.join();
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{0xC00000FD, 0xC00000FD, 0xC00000FD}));
    EXPECT_TRUE(still_usable);
    EXPECT_EQ(describe_fault(Fault{0xC00000FD, 0x10}, 0), "fault (0xc00000fd) at 0x10");
}

// A mod's structured exceptions are all the guard's, whatever their flags,
// and say where in the mod they were raised from; its C++ throws of this
// compiler pass through to the caller.
void raise_own_code(void*) { ::RaiseException(own_code, 0, 0, nullptr); }
void raise_as_msvc_does(void*) {
    const ULONG_PTR information[3] = {0x19930520, 0, 0};
    ::RaiseException(0xE06D7363, EXCEPTION_NONCONTINUABLE, 3, information);
}

struct RaisedCase {
    const char* what;
    void (*work)(void*);
    std::uint32_t code;
};

class GuardedModCall : public ::testing::TestWithParam<RaisedCase> {};

TEST_P(GuardedModCall, TakesAnExceptionTheModRaisedAndSaysWhereFrom) {
    const auto* const module = reinterpret_cast<const unsigned char*>(::GetModuleHandleW(nullptr));
    const auto* const headers = reinterpret_cast<const IMAGE_NT_HEADERS64*>(
        module + reinterpret_cast<const IMAGE_DOS_HEADER*>(module)->e_lfanew);
    const auto inside_this_program = [&](std::uintptr_t address) {
        return address >= reinterpret_cast<std::uintptr_t>(module) &&
               address < reinterpret_cast<std::uintptr_t>(module) + headers->OptionalHeader.SizeOfImage;
    };
    bool went_on = false;
    const auto result = guarded_mod(module, [&] {
        GetParam().work(nullptr);
        went_on = true;
    });
    ASSERT_FALSE(result.has_value()) << GetParam().what;
    EXPECT_FALSE(went_on);
    EXPECT_EQ(result.error().code, GetParam().code);
    // Raised in the system's RaiseException, from the work in this program.
    EXPECT_FALSE(inside_this_program(result.error().address));
    EXPECT_TRUE(inside_this_program(result.error().from));
    // Still armed for the next call, and the guard lets this compiler's C++
    // exceptions through.
    EXPECT_THROW((void)guarded_mod(module, [] { throw std::runtime_error("the mod's own"); }), std::runtime_error);
    EXPECT_FALSE(guarded_mod(module, [] { guard_fault_read_null(nullptr); }).has_value());
}

INSTANTIATE_TEST_SUITE_P(Raised, GuardedModCall,
                         ::testing::Values(RaisedCase{"its own code", raise_own_code, own_code},
                                           RaisedCase{"a C++ exception of another compiler, not to be continued",
                                                      raise_as_msvc_does, 0xE06D7363}));

struct ProbeCase {
    const char* mode;
    DWORD exit_code;
};

class FaultNotAbsorbed : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(FaultNotAbsorbed, EndsTheProcessWithItsCode) {
    const auto result = zelk::testing::run_program(
        {.program = zelk::testing::tests_folder() / L"guard_fault_probe.exe",
         .arguments = {std::wstring(GetParam().mode, GetParam().mode + std::strlen(GetParam().mode))}});
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, GetParam().exit_code) << std::hex << result.exit_code << "\n" << result.standard_output;
    EXPECT_EQ(result.standard_output.find("still running"), std::string::npos);
    if (GetParam().exit_code != 0) {
        EXPECT_NE(result.standard_error.find("unhandled exception"), std::string::npos) << result.standard_error;
    }
}

// With no filter of its own the process meets Wine's handling of a crash, in
// this build's prefix: it must end at once with its code (Wine prints the
// backtrace on the run's own error output), not wait in a crash dialog that
// would hold the test run's output open.
TEST(CrashLeftToWine, EndsTheProcessAtOnceWithItsCode) {
    const auto result = zelk::testing::run_program({.program = zelk::testing::tests_folder() / L"guard_fault_probe.exe",
                                                    .arguments = {L"unguarded-left-to-wine"}});
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0xC0000005) << std::hex << result.exit_code;
    EXPECT_EQ(result.standard_output.find("still running"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Modes, FaultNotAbsorbed,
                         ::testing::Values(ProbeCase{"guarded", 0}, ProbeCase{"unguarded", 0xC0000005},
                                           ProbeCase{"beside-a-guarded-thread", 0xC0000005},
                                           ProbeCase{"raised-in-guard", 0xE0000123},
                                           ProbeCase{"access-violation-raised-in-guard", 0xC0000005},
                                           ProbeCase{"after-an-escaped-exception", 0xC0000005}),
                         [](const auto& probe) {
                             std::string name = probe.param.mode;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
}  // namespace zelk::host::guard
