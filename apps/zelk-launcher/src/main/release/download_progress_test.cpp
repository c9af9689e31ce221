/*
 * Checks the text and fraction of download figures against a table of cases, and the pacing of
 * reports by feeding a pacer chosen instants. Nothing here sleeps: arrival times are offsets from
 * a start instant, so the results do not depend on the speed of the machine. What the watcher is
 * told is collected in a vector and compared whole, so that an extra, missing or misplaced report
 * fails the test.
 */
#include "main/release/download_progress.h"

#include <gtest/gtest.h>

#include <new>
#include <utility>
#include <vector>

namespace zelk {
namespace {

using namespace std::chrono_literals;
using Instant = std::chrono::steady_clock::time_point;

struct FiguresCase {
    const char* name;
    DownloadProgress progress;
    const char* figures;
    std::optional<float> fraction;
};

class DownloadFigures : public ::testing::TestWithParam<FiguresCase> {};

TEST_P(DownloadFigures, ReadInMegabytesCutToOneDecimal) {
    EXPECT_EQ(download_figures(GetParam().progress), GetParam().figures);
    const auto fraction = download_fraction(GetParam().progress);
    // Asserted, not just expected: the check below dereferences both optionals, so they must agree
    // on having a value.
    ASSERT_EQ(fraction.has_value(), GetParam().fraction.has_value());
    if (fraction) {
        EXPECT_NEAR(*fraction, *GetParam().fraction, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Progress, DownloadFigures,
    ::testing::Values(
        FiguresCase{"Start", {.received = 0, .total = 40'000'000}, "0.0 of 40.0 MB", 0.0f},
        FiguresCase{"Part", {.received = 12'399'999, .total = 40'000'000}, "12.3 of 40.0 MB", 0.31f},
        FiguresCase{"AlmostAll", {.received = 39'999'999, .total = 40'000'000}, "39.9 of 40.0 MB", 0.99999997f},
        FiguresCase{"All", {.received = 40'000'000, .total = 40'000'000}, "40.0 of 40.0 MB", 1.0f},
        FiguresCase{"SmallerThanATenth", {.received = 99'999, .total = 200'000}, "0.0 of 0.2 MB", 0.499995f},
        // A length that claims less than came is no reason to draw past the end.
        FiguresCase{"MoreThanTheLength", {.received = 3'000'000, .total = 2'000'000}, "3.0 of 2.0 MB", 1.0f},
        FiguresCase{"NoTotal", {.received = 7'654'321}, "7.6 MB", std::nullopt},
        FiguresCase{"TotalZero", {.received = 0, .total = 0}, "0.0 of 0.0 MB", std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Figures arriving at given instants, and what the watcher was told.
class Pacing : public ::testing::Test {
protected:
    void arrive(std::uint64_t received, std::chrono::milliseconds at, std::optional<std::uint64_t> total = 1000) {
        pacer.arrived(received, total, start + at);
    }
    static DownloadProgress told(std::uint64_t received, bool ended = false) {
        return {.received = received, .total = 1000, .ended = ended};
    }

    const Instant start = std::chrono::steady_clock::now();
    // Declared before the pacer, whose watcher writes into it, so that it is built first and
    // destroyed last.
    std::vector<DownloadProgress> reports;
    DownloadPacer pacer{[this](const DownloadProgress& progress) { reports.push_back(progress); }};
};

TEST_F(Pacing, TellsTheFirstFiguresAtOnceAndThenAtMostEveryTenthOfASecond) {
    arrive(0, 0ms);
    arrive(100, 10ms);
    arrive(200, 99ms);
    // Exactly 100 ms after the first report is late enough, as only a shorter gap is held back.
    // The next interval counts from here: 150 ms is too soon, 210 ms is not, and by then 500 has
    // replaced 400, which is never told.
    arrive(300, 100ms);
    arrive(400, 150ms);
    arrive(500, 210ms);
    EXPECT_EQ(reports, (std::vector{told(0), told(300), told(500)}));
}

TEST_F(Pacing, TellsHeldBackFiguresOnTheNextCallWithoutNewDataButNotTheSameTwice) {
    arrive(0, 0ms);
    arrive(800, 40ms);   // held back: too soon
    arrive(800, 300ms);  // no new data, but the held-back figures are due
    arrive(800, 900ms);  // nothing changed since
    EXPECT_EQ(reports, (std::vector{told(0), told(800)}));
}

TEST_F(Pacing, EndsWithTheLastFiguresThenTheEnd) {
    arrive(0, 0ms);
    arrive(1000, 20ms);  // the whole body, too soon to tell
    pacer.ended();
    EXPECT_EQ(reports, (std::vector{told(0), told(1000), told(1000, true)}));
    pacer.ended();  // a second end tells nothing more
    EXPECT_EQ(reports.size(), 3u);
}

TEST_F(Pacing, EndsWithoutRepeatingFiguresAlreadyTold) {
    arrive(0, 0ms);
    // This is past the interval, so 600 is told on arrival and ended() adds only the report with
    // the end mark.
    arrive(600, 200ms);
    pacer.ended();
    EXPECT_EQ(reports, (std::vector{told(0), told(600), told(600, true)}));
}

TEST_F(Pacing, TellsNothingWhenNoFiguresArrived) {
    pacer.ended();
    EXPECT_TRUE(reports.empty());
}

TEST(DownloadPacer, AWatcherThatThrowsLosesOnlyThatReport) {
    std::vector<DownloadProgress> reports;
    bool fail = true;
    DownloadPacer pacer([&](const DownloadProgress& progress) {
        // The exchange yields true once and leaves false behind, so the first report throws and
        // later ones are stored.
        if (std::exchange(fail, false)) throw std::bad_alloc();
        reports.push_back(progress);
    });
    const Instant start = std::chrono::steady_clock::now();
    pacer.arrived(0, std::nullopt, start);
    pacer.arrived(10, std::nullopt, start + 200ms);
    pacer.ended();
    // The figure 0 is missing because it was lost in the throw; 10 arrives 200 ms later, past the
    // interval, and is told as usual.
    EXPECT_EQ(reports, (std::vector<DownloadProgress>{{.received = 10}, {.received = 10, .ended = true}}));
}

}  // namespace
}  // namespace zelk
