// A detoured call against a direct call of the same function: the detour's
// own cost is the jump to the relay, the relay's jump to the hook, the
// hook's call of the original through the relay and the jump back.
#include "larp/loader/detour.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

extern "C" int larp_benchmark_direct(int x);
extern "C" int larp_benchmark_detoured(int x);

namespace {

using Function = int (*)(int);

Function original = nullptr;

// A hook that only hands the call on, as a tick hook does before its work.
int passing_hook(int x) { return original(x); }

void detour_once() {
    static const bool placed = [] {
        const std::uint8_t expected[] = {0x89, 0xC8, 0x83, 0xC0, 0x01};
        const auto result =
            larp::loader::detour({.target = reinterpret_cast<std::uintptr_t>(&larp_benchmark_detoured),
                                  .expected_bytes = expected,
                                  .hook = reinterpret_cast<const void*>(&passing_hook),
                                  .relay_entry = reinterpret_cast<void**>(&original)});
        if (!result) {
            std::fprintf(stderr, "%s\n", result.error().c_str());
            std::abort();
        }
        return true;
    }();
    (void)placed;
}

void run_calls(benchmark::State& state, Function function) {
    // Called through a volatile pointer, so both are real calls.
    Function volatile call = function;
    int value = 0;
    for (auto _ : state) {
        value = call(value);
        benchmark::DoNotOptimize(value);
    }
}

void DirectCall(benchmark::State& state) { run_calls(state, &larp_benchmark_direct); }

void DetouredCall(benchmark::State& state) {
    detour_once();
    run_calls(state, &larp_benchmark_detoured);
}

}  // namespace

BENCHMARK(DirectCall);
BENCHMARK(DetouredCall);
