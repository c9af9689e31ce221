// How far the download of zelk.dll has come: what the release client tells
// a watcher as the body streams in, how often, and how the figures read.
// Needs no OS.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zelk {

struct DownloadProgress {
    std::uint64_t received = 0;
    std::optional<std::uint64_t> total;  // when the response gave its length
    bool ended = false;                  // the download is over, whatever the outcome; nothing follows
    bool operator==(const DownloadProgress&) const = default;
};

// Called on the downloading thread; it must not block for long.
using DownloadWatcher = std::function<void(const DownloadProgress&)>;

// About ten reports a second at most.
inline constexpr std::chrono::milliseconds download_report_interval{100};

// Paces the figures of one download for a watcher: the first figures at
// once, changed figures no sooner than `interval` after the last report,
// and at the end the figures not yet told, then the end. Nothing at all
// when no figures ever arrived. A watcher that throws loses that report
// only: the download goes on.
class DownloadPacer {
public:
    explicit DownloadPacer(DownloadWatcher watcher, std::chrono::milliseconds interval = download_report_interval);
    DownloadPacer(const DownloadPacer&) = delete;
    DownloadPacer& operator=(const DownloadPacer&) = delete;

    void arrived(std::uint64_t received, std::optional<std::uint64_t> total,
                 std::chrono::steady_clock::time_point now) noexcept;
    void ended() noexcept;

private:
    void report(const DownloadProgress& progress) noexcept;

    DownloadWatcher watcher_;
    std::chrono::milliseconds interval_;
    std::optional<DownloadProgress> latest_;    // the figures that arrived last
    std::optional<DownloadProgress> reported_;  // the figures told last
    std::chrono::steady_clock::time_point reported_at_{};
};

// "12.3 of 40.0 MB", or "12.3 MB" without a total: megabytes of 1,000,000
// bytes, cut (not rounded) to one decimal, so a part never reads as more
// than has arrived.
std::string download_figures(const DownloadProgress& progress);

// The part of the total that has arrived, 0 to 1; nothing without a total
// (or with a total of 0).
std::optional<float> download_fraction(const DownloadProgress& progress);

}  // namespace zelk
