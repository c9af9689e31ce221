// Classifying the largest program that is read must not hold it in memory:
// the process's peak stays within a small bound above where it started.
// Measured in a probe process of its own (classify_memory_probe.exe).
#include "zelk/platform/unique_handle.h"
#include "zelk/testing/build_layout.h"
#include "zelk/testing/program_run.h"
#include "zelk/testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <sstream>
#include <string_view>

namespace zelk {
namespace {

constexpr std::uint64_t allowed_growth = 32ull << 20;

struct ProbeReport {
    std::string outcome;
    std::uint64_t peak_growth = 0;  // peak working set above the working set before
};

ProbeReport run_probe(const std::wstring& action, const std::wstring& operand) {
    const auto result = testing::run_program(
        {.program = testing::tests_folder() / L"classify_memory_probe.exe", .arguments = {action, operand}});
    EXPECT_EQ(result.exit_code, 0u) << result.standard_error;
    ProbeReport report;
    std::istringstream(result.standard_output) >> report.outcome >> report.peak_growth;
    return report;
}

// A file of `size` bytes, zeros but for the texts at their offsets. Written
// sparsely, so neither the test nor the disk holds all of it.
void write_large_file(const std::filesystem::path& path, std::uint64_t size,
                      std::initializer_list<std::pair<std::uint64_t, std::string_view>> texts) {
    const platform::UniqueHandle file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid());
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    ASSERT_TRUE(::SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(::SetEndOfFile(file.get()));
    for (const auto& [offset, text] : texts) {
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(offset);
        ASSERT_TRUE(::SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN));
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
        ASSERT_EQ(written, text.size());
    }
}

// The probe must see memory in use, or the bound below would prove nothing:
// 48 MiB touched and let go again is over the bound.
TEST(ClassifyMemory, TheProbeSeesMemoryInUse) {
    const ProbeReport report = run_probe(L"touch", L"48");
    EXPECT_EQ(report.outcome, "touched");
    EXPECT_GT(report.peak_growth, allowed_growth);
}

TEST(ClassifyMemory, ALargestProgramIsReadUpToTheLimitWithinABoundedPeak) {
    testing::TemporaryFolder folder;
    const auto exe = folder.path() / L"runner.exe";
    // The first 536,870,912 bytes (512 MiB) are read. The Jaxe marker ends
    // just before the Darner marker, which would win but straddles the limit
    // and so is not all read.
    constexpr std::uint64_t read_limit = 536'870'912;
    write_large_file(exe, read_limit + (1 << 20),
                     {{read_limit - 7 - 12, "JAXE_NO_MODS"}, {read_limit - 7, "DARNER_NO_MODS"}});

    const ProbeReport report = run_probe(L"classify", exe.native());
    EXPECT_EQ(report.outcome, "6");  // Jaxe
    EXPECT_LT(report.peak_growth, allowed_growth);
}

}  // namespace
}  // namespace zelk
