// How fast a runner program's markers are found: the one-pass chunked scan,
// over a file as classification reads it and over bytes already in memory,
// beside the plain way (one whole-buffer std::search per marker text).
// 256 MiB of program-like bytes with the markers near the end, so every
// search runs nearly the whole length.
#include "runners/program_markers.h"
#include "runners/runner_markers.h"
#include "zelk/testing/marker_search_reference.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zelk {
namespace {

constexpr std::size_t program_size = 256u << 20;
constexpr std::size_t scan_chunk_size = 1u << 20;

// Pseudo-random bytes with runs of zeros and text, as a program has, and
// every marker text within the last 4 KiB.
std::string make_program() {
    std::string bytes(program_size, '\0');
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const std::uint64_t value = (i / 4096) % 4 == 0 ? 0 : state;  // a zero page every fourth page
        for (std::size_t b = 0; b < 8; ++b) bytes[i + b] = static_cast<char>(value >> (8 * b));
    }
    std::size_t offset = bytes.size() - 4096;
    for (std::string_view text : marker_texts) {
        bytes.replace(offset, text.size(), text);
        offset += text.size() + 100;
    }
    return bytes;
}

struct Program {
    std::string bytes = make_program();
    std::filesystem::path file = std::filesystem::temp_directory_path() /
                                 (L"zelk-marker-benchmark-" + std::to_wstring(::GetCurrentProcessId()) + L".exe");
    Program() {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ~Program() {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
};

Program& program() {
    static Program instance;
    return instance;
}

void report_megabytes_per_second(benchmark::State& state) {
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(program_size) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void one_pass_scan_of_the_file(benchmark::State& state) {
    const auto& file = program().file;
    for (auto _ : state) benchmark::DoNotOptimize(read_program_markers(file));
    report_megabytes_per_second(state);
}

void one_pass_scan_in_memory(benchmark::State& state) {
    const std::string_view bytes = program().bytes;
    for (auto _ : state) {
        MarkerScanner scanner;
        for (std::size_t start = 0; start < bytes.size(); start += scan_chunk_size)
            scanner.scan(bytes.substr(start, scan_chunk_size));
        benchmark::DoNotOptimize(scanner.found());
    }
    report_megabytes_per_second(state);
}

void whole_buffer_search_per_marker(benchmark::State& state) {
    const std::string_view bytes = program().bytes;
    for (auto _ : state) benchmark::DoNotOptimize(testing::find_markers_in_whole_buffer(bytes));
    report_megabytes_per_second(state);
}

BENCHMARK(one_pass_scan_of_the_file)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(one_pass_scan_in_memory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(whole_buffer_search_per_marker)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The usual table, then each throughput in plain MB/s (the table shows
// thousands as "k").
class ThroughputSummary : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (const auto rate = run.counters.find("MB/s"); rate != run.counters.end())
                lines_.push_back(fmt::format("{:<60} {:>6.0f} MB/s", run.benchmark_name(), rate->second.value));
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        fmt::print("\nThroughput over {} MiB, markers near the end:\n", program_size >> 20);
        for (const std::string& line : lines_) fmt::print("  {}\n", line);
    }

private:
    std::vector<std::string> lines_;
};

}  // namespace
}  // namespace zelk

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    zelk::ThroughputSummary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    benchmark::Shutdown();
    return 0;
}
