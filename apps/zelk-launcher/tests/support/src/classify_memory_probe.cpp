// For the memory test: classifies one program, or touches a block of memory,
// and prints how far the process's peak working set rose above the working
// set it had before. A process of its own, so that no earlier work has
// raised the peak already. (The peak working set is a true high-water mark
// under Wine too; its peak private bytes are only the current value.)
//   classify_memory_probe classify PROGRAM  ->  "<kind or error> <growth in bytes>"
//   classify_memory_probe touch MEBIBYTES   ->  "touched <growth in bytes>"
#include "runners/classify_runner.h"
#include "zelk/platform/windows_text.h"

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

PROCESS_MEMORY_COUNTERS memory_use() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

}  // namespace

int main() {
    const auto arguments = zelk::platform::process_arguments();
    if (!arguments || arguments->size() != 3) return 2;
    const std::wstring& action = (*arguments)[1];
    const std::wstring& operand = (*arguments)[2];

    const PROCESS_MEMORY_COUNTERS before = memory_use();
    std::string outcome;
    if (action == L"classify") {
        const auto kind = zelk::classify_runner(operand);
        outcome = kind ? std::to_string(static_cast<int>(*kind)) : "error";
    } else if (action == L"touch") {
        const std::size_t size = std::stoull(operand) << 20;
        const auto block = std::make_unique<volatile char[]>(size);
        for (std::size_t i = 0; i < size; i += 4096) block[i] = 1;
        outcome = "touched";
    } else {
        return 2;
    }
    const PROCESS_MEMORY_COUNTERS after = memory_use();
    std::printf("%s %llu\n", outcome.c_str(),
                static_cast<unsigned long long>(after.PeakWorkingSetSize - before.WorkingSetSize));
    return 0;
}
