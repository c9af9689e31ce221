// How long discovery takes on a launcher folder of 10,000 entries (of which
// it examines the first 200), and resolution of a runner that is already
// classified: the work behind every console run and every window refresh.
#include "runners/classify_runner.h"
#include "runners/discover_runners.h"
#include "runners/resolve_runner.h"
#include "zelk/testing/fake_pc.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace zelk {
namespace {

using std::filesystem::path;

// Made once for all iterations: 10,000 entries take a while to lay out.
struct CrowdedPc {
    testing::FakePc pc;
    testing::EnvironmentOverride environment{pc.launcher_environment()};
    AmericasLauncherFiles americas;
    path runner;

    CrowdedPc() {
        // Subfolders, each searched in full when examined; every tenth
        // holds a runner in bin.
        for (int i = 0; i < 10'000; ++i) {
            const path entry = pc.launcher_folder() / fmt::format("entry{:05}", i);
            if (i % 10 == 0) pc.add_runner(entry / L"bin\\larp.exe", {"LARP_NO_MODS"}, 1024);
            else pc.add_folder(entry);
        }
        runner = pc.add_runner(L"Games\\LarpCity\\bin\\larp.exe", {"LARP_NO_MODS"});
        pc.add_game(L"Games\\LarpCity\\bin");
        pc.add_folder(L"Games\\LarpCity\\data");
        pc.add_module(pc.local_app_data() / L"larp/mods", L"zelk_host.dll");
        americas = read_americas_files(pc.americas_folder());
    }
};

CrowdedPc& crowded_pc() {
    static CrowdedPc* const made = new CrowdedPc;
    return *made;
}

void discovery_in_a_folder_of_10000_entries(benchmark::State& state) {
    CrowdedPc& crowded = crowded_pc();
    std::size_t found = 0;
    for (auto _ : state) {
        auto list = discover_runners(crowded.americas, crowded.pc.launcher_folder());
        found = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["candidates"] = static_cast<double>(found);
}
BENCHMARK(discovery_in_a_folder_of_10000_entries)->Unit(benchmark::kMillisecond);

void resolution_of_a_classified_runner(benchmark::State& state) {
    CrowdedPc& crowded = crowded_pc();
    const Profile options{.larp = crowded.runner};
    (void)classify_runner(crowded.runner);  // the memo answers from now on
    for (auto _ : state) {
        auto runner = resolve_runner(options, crowded.americas, crowded.pc.local_app_data(), {});
        if (!runner) state.SkipWithError(runner.error().c_str());
        benchmark::DoNotOptimize(runner);
    }
}
BENCHMARK(resolution_of_a_classified_runner)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelk
