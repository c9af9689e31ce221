// What the mods runtime costs the game each frame: one tick with no mod and
// with 10 mods of 10 tick callbacks each (every call into a mod guarded),
// against the same 100 callbacks called directly; a guarded call into a mod
// against a direct one; one look of the watch at a mods folder (every 30
// ticks); invoke of a trivial native against calling its handler directly;
// and 2,000 console lines that came at once, answered over ticks against all
// in one frame. Read them as ratios within one run. This process stands in
// for the title: its own thread table, TLS slot and native handler, at
// offsets from its own image.
#include "host/title_build_record.h"
#include "runtime/mods/api_table.h"
#include "runtime/mods/command_interpreter.h"
#include "runtime/mods/command_queue.h"
#include "runtime/mods/mod_loading.h"
#include "runtime/mods/mod_registry.h"
#include "runtime/mods/mod_reload.h"
#include "runtime/mods/tick.h"
#include "runtime/guard/fault_guard.h"
#include "runtime/mods/tick_state.h"
#include "runtime/world/natives.h"
#include "zelk/host_log/host_log.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

extern "C" char _tls_start;
extern "C" unsigned _tls_index;

namespace {

using namespace zelk::host;

// The "title's" per-thread data: which script thread runs now.
__attribute__((section(".tls$ZLK"))) std::uintptr_t current_script_thread = 0;

struct FakeScriptThread {
    std::uint32_t id, state;
    std::uint8_t rest[32];
};
FakeScriptThread script_threads[1] = {{1, 1, {}}};

struct NativeContext {
    std::uint64_t* result;
    std::uint32_t count;
    std::uint32_t reserved;
    const std::uint64_t* arguments;
};

// A native that only adds one: what is left is the cost of reaching it.
void trivial_native(void* given) {
    auto* context = static_cast<NativeContext*>(given);
    context->result[0] = context->arguments[0] + 1;
}

constexpr std::uint64_t trivial_hash = 0x7B1A11A7;

std::uintptr_t image_base() { return reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr)); }

std::uint32_t offset_of(const void* address) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) - image_base());
}

TitleBuildRecord& this_process_as_title() {
    static TitleBuildRecord record = [] {
        TitleBuildRecord made{};
        made.script_thread = {static_cast<std::uint32_t>(reinterpret_cast<const char*>(&current_script_thread) - &_tls_start),
                              sizeof(FakeScriptThread), 0, 4, 0, 8, 16};
        made.thread_table = {offset_of(script_threads), 1};
        made.native_call = {0, 8, 16};
        return made;
    }();
    return record;
}

void natives_once() {
    static const bool ready = [] {
        world::set_title_world({image_base(), &this_process_as_title(), _tls_index});
        const world::NativeStub stub{trivial_hash, offset_of(reinterpret_cast<const void*>(&trivial_native))};
        world::use_native_table(world::NativeTable(std::span(&stub, 1), image_base()));
        return true;
    }();
    (void)ready;
}

void TickWithNoMod(benchmark::State& state) {
    for (auto _ : state) mods::run_tick();
}
BENCHMARK(TickWithNoMod);

unsigned long long callbacks_run = 0;
void count_tick(void*) { ++callbacks_run; }

void TickWithTenModsOfTenCallbacks(benchmark::State& state) {
    callbacks_run = 0;
    std::vector<std::uint32_t> ids;
    for (int mod = 0; mod < 10; ++mod) {
        mods::ModRecord record;
        record.name = "mod" + std::to_string(mod);
        for (int callback = 0; callback < 10; ++callback) record.ticks.push_back({count_tick, nullptr});
        ids.push_back(mods::mod_registry().add(std::move(record)));
    }
    for (auto _ : state) mods::run_tick();
    for (const auto id : ids) mods::mod_registry().remove(id);
    state.counters["callbacks"] =
        benchmark::Counter(static_cast<double>(callbacks_run), benchmark::Counter::kAvgIterations);
}
BENCHMARK(TickWithTenModsOfTenCallbacks);

// The same 100 callbacks with nothing around them: what the tick adds is
// the difference.
void TenModsOfTenCallbacksCalledDirectly(benchmark::State& state) {
    callbacks_run = 0;
    std::vector<void (*)(void*)> callbacks(100, count_tick);
    for (auto _ : state) {
        for (auto* callback : callbacks) callback(nullptr);
        benchmark::ClobberMemory();
    }
    state.counters["callbacks"] =
        benchmark::Counter(static_cast<double>(callbacks_run), benchmark::Counter::kAvgIterations);
}
BENCHMARK(TenModsOfTenCallbacksCalledDirectly);

void ModCallbackCalledDirectly(benchmark::State& state) {
    void (*volatile callback)(void*) = count_tick;
    for (auto _ : state) callback(nullptr);
}
BENCHMARK(ModCallbackCalledDirectly);

// The guard around one call into a mod, as the tick makes it.
void GuardedCallIntoAMod(benchmark::State& state) {
    const void* module = ::GetModuleHandleW(nullptr);
    void (*volatile callback)(void*) = count_tick;
    for (auto _ : state) {
        if (!guard::guarded_mod_call(callback, nullptr, module)) break;
    }
}
BENCHMARK(GuardedCallIntoAMod);

// A mods folder with zelk.dll and an empty zelk-mods, as the watch sees it.
struct WatchedFolder {
    std::filesystem::path path;
    WatchedFolder() {
        wchar_t temporary[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temporary);
        path = std::filesystem::path(temporary) / L"zelk-runtime-benchmark";
        std::filesystem::create_directories(path / L"zelk-mods");
        std::FILE* file = _wfopen((path / L"zelk.dll").c_str(), L"wb");
        if (file != nullptr) std::fclose(file);
    }
    ~WatchedFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// One look of the watch, on the watch's own thread (every 30 ticks).
void WatchLookOnItsOwnThread(benchmark::State& state) {
    WatchedFolder folder;
    for (auto _ : state) benchmark::DoNotOptimize(mods::scan_mods(folder.path));
}
BENCHMARK(WatchLookOnItsOwnThread)->Unit(benchmark::kMicrosecond);

// What the title's thread does with a look that found nothing new.
void WatchLookMadeSoInTheTick(benchmark::State& state) {
    WatchedFolder folder;
    const auto folders = mods::mod_folders(folder.path);
    mods::ModScan look;
    look.taken = mods::file_time_now();
    for (auto _ : state) benchmark::DoNotOptimize(mods::apply_scan(look, folders));
}
BENCHMARK(WatchLookMadeSoInTheTick);

void NativeHandlerCalledDirectly(benchmark::State& state) {
    std::uint64_t argument = 0, result[8] = {};
    NativeContext context{result, 1, 0, &argument};
    void (*volatile handler)(void*) = trivial_native;
    for (auto _ : state) {
        handler(&context);
        argument = result[0];
    }
    benchmark::DoNotOptimize(argument);
}
BENCHMARK(NativeHandlerCalledDirectly);

// The fault guard around a call, alone: most of what invoke adds.
void GuardedCallOfTheSameNative(benchmark::State& state) {
    std::uint64_t argument = 0, result[8] = {};
    NativeContext context{result, 1, 0, &argument};
    for (auto _ : state) {
        if (!guard::guarded_call(trivial_native, &context)) break;
        argument = result[0];
    }
    benchmark::DoNotOptimize(argument);
}
BENCHMARK(GuardedCallOfTheSameNative);

void InvokeOfTheSameNative(benchmark::State& state) {
    natives_once();
    const auto* api = mods::mod_api_table();
    std::uint64_t argument = 0, result[4] = {};
    mods::GameThreadScope game_thread;
    for (auto _ : state) {
        if (api->invoke(trivial_hash, &argument, 1, result) != 1) {
            state.SkipWithError("invoke refused the native");
            break;
        }
        argument = result[0];
    }
    benchmark::DoNotOptimize(argument);
}
BENCHMARK(InvokeOfTheSameNative);

// A mod command that answers with its arguments, as a mod's echo would.
void echo_command(const char* arguments, void*) { mods::mod_api_table()->reply(arguments); }

// 2,000 "mod echo" lines of one look, answered into a real log file.
struct EchoingConsole {
    std::filesystem::path log;
    std::uint32_t mod = 0;
    std::vector<vesk::hle::ControlCommand> lines;
    EchoingConsole() {
        wchar_t temporary[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temporary);
        log = std::filesystem::path(temporary) / L"zelk-runtime-benchmark.log";
        zelk::host_log::open_log_file(log);
        mods::ModRecord record;
        record.name = "echo";
        record.commands.push_back({"echo", echo_command, nullptr});
        mod = mods::mod_registry().add(std::move(record));
        for (int line = 0; line < 2000; ++line)
            lines.push_back({fmt::format("q{}", line), fmt::format("echo line {}", line)});
        // Past the first tick: the lines are queued without a line each.
        if (mods::ticks_begun() == 0) mods::begin_tick();
    }
    ~EchoingConsole() {
        mods::mod_registry().remove(mod);
        // No log file from here on (there is none at an empty path).
        zelk::host_log::open_log_file(std::filesystem::path());
        std::error_code ignored;
        std::filesystem::remove(log, ignored);
    }
};

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration time) { return std::chrono::duration<double, std::milli>(time).count(); }

// The frames that answer them now: as many ticks as it takes, none long.
void TwoThousandQueuedLinesAnsweredOverTicks(benchmark::State& state) {
    EchoingConsole console;
    double longest = 0, ticks = 0;
    for (auto _ : state) {
        mods::take_control_commands(console.lines);
        do {
            const auto began = Clock::now();
            mods::run_tick();
            longest = std::max(longest, milliseconds(Clock::now() - began));
            ++ticks;
        } while (mods::command_queue().waiting());
    }
    state.counters["ticks"] = benchmark::Counter(ticks, benchmark::Counter::kAvgIterations);
    state.counters["longest_tick_ms"] = longest;
}
BENCHMARK(TwoThousandQueuedLinesAnsweredOverTicks)->Unit(benchmark::kMillisecond);

// The same lines all answered in one frame, as before they were bounded.
void TwoThousandLinesAnsweredInOneFrame(benchmark::State& state) {
    EchoingConsole console;
    mods::GameThreadScope game_thread;
    for (auto _ : state) {
        for (const auto& line : console.lines)
            for (const auto& answer : mods::answer_lines(line.id, mods::run_console_command(line.command)))
                zelk::host_log::info("larp::control", answer);
    }
}
BENCHMARK(TwoThousandLinesAnsweredInOneFrame)->Unit(benchmark::kMillisecond);

}  // namespace
