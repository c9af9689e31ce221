#include "main/console/download_line.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

struct LineCase {
    const char* name;
    DownloadProgress progress;
    const char* expected;
};

class ConsoleDownloadLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ConsoleDownloadLine, ShowsTheFiguresAndACutPercentage) {
    EXPECT_EQ(console_download_line(GetParam().progress), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Figures, ConsoleDownloadLine,
    ::testing::Values(
        LineCase{"Half", {.received = 3'000'000, .total = 6'000'000}, "Downloading zelk.dll: 3.0 of 6.0 MB (50%)"},
        LineCase{"OneByteShort", {.received = 5'999'999, .total = 6'000'000},
                 "Downloading zelk.dll: 5.9 of 6.0 MB (99%)"},
        LineCase{"Whole", {.received = 6'000'000, .total = 6'000'000}, "Downloading zelk.dll: 6.0 of 6.0 MB (100%)"},
        LineCase{"AtTheSizeLimit", {.received = 67'108'864, .total = 67'108'864},
                 "Downloading zelk.dll: 67.1 of 67.1 MB (100%)"},
        LineCase{"NoTotal", {.received = 2'345'678}, "Downloading zelk.dll: 2.3 MB"},
        LineCase{"EmptyBody", {.received = 0, .total = 0}, "Downloading zelk.dll: 0.0 of 0.0 MB"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace zelk
