// report_status with real threads, in report_status_probe.exe, reading back
// what reached its standard output through a pipe.
#include "zelk/testing/report_status_probe.h"

#include "zelk/testing/build_layout.h"
#include "zelk/testing/program_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {
namespace {

constexpr int threads = 6;
constexpr int lines_per_thread = 8;

testing::ProgramResult run_probe(std::vector<std::wstring> arguments) {
    return testing::run_program(
        {.program = testing::tests_folder() / L"report_status_probe.exe", .arguments = std::move(arguments)});
}

// Every line of `output` is `prefix` and one whole probe line; each line of
// every thread is there once, in the order that thread reported it.
void expect_whole_lines(std::string_view output, std::string_view prefix) {
    ASSERT_TRUE(output.ends_with('\n')) << "the last line is cut off";
    std::map<int, int> next_line_of_thread;
    int count = 0;
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        const std::string_view line = output.substr(start, end - start);
        start = end + 1;
        ++count;
        const std::string shown(line.substr(0, 60));
        ASSERT_TRUE(line.starts_with(prefix)) << shown;
        int thread = -1, index = -1;
        ASSERT_EQ(std::sscanf(std::string(line.substr(prefix.size(), 40)).c_str(), "thread %d line %d", &thread,
                              &index),
                  2)
            << shown;
        ASSERT_TRUE(thread >= 0 && thread < threads) << shown;
        // Compared without printing: a long line is over a mebibyte.
        ASSERT_TRUE(line.substr(prefix.size()) == testing::probe_line(thread, index))
            << "line " << count << " (" << line.size() << " bytes) is not whole: " << shown;
        EXPECT_EQ(index, next_line_of_thread[thread]) << shown;
        next_line_of_thread[thread] = index + 1;
    }
    EXPECT_EQ(count, threads * lines_per_thread);
    for (int thread = 0; thread < threads; ++thread) EXPECT_EQ(next_line_of_thread[thread], lines_per_thread);
}

struct ReportingCase {
    const wchar_t* action;
    std::string_view prefix;  // before each line on the probe's standard output
};

class ReportStatusFromThreads : public ::testing::TestWithParam<ReportingCase> {};

// Printed, every line comes out whole; with the window's sender installed
// nothing is printed, and every line reaches the window whole and once.
TEST_P(ReportStatusFromThreads, KeepsEveryLineWhole) {
    const auto result =
        run_probe({GetParam().action, std::to_wstring(threads), std::to_wstring(lines_per_thread)});
    ASSERT_EQ(result.exit_code, 0u) << result.standard_error;
    EXPECT_EQ(result.standard_error, "");
    expect_whole_lines(result.standard_output, GetParam().prefix);
}

INSTANTIATE_TEST_SUITE_P(Faces, ReportStatusFromThreads,
                         ::testing::Values(ReportingCase{L"print", ""}, ReportingCase{L"window", "window: "}),
                         [](const auto& param_info) { return param_info.param.prefix.empty() ? "Printed" : "SentToTheWindow"; });

// The window closing while the workers still report: their later lines are
// dropped, neither printed instead nor ending the process.
TEST(ReportStatus, DropsLinesWithoutHarmOnceTheWindowHasGone) {
    const auto result = run_probe({L"window-gone", std::to_wstring(threads)});
    EXPECT_EQ(result.exit_code, 0u) << result.standard_error;
    // Shown cut short: a fault here prints thousands of lines.
    EXPECT_TRUE(result.standard_output == "probe: done\n") << result.standard_output.substr(0, 300);
    EXPECT_EQ(result.standard_error, "");
}

}  // namespace
}  // namespace zelk
