/*
 * Throttles the figures of a running download before they reach a watcher, and turns such figures
 * into text or a fraction. The first arrival is told at once; a later one is stored, and told only
 * if it differs from the last report and the interval has passed. The end tells whatever was still
 * held back.
 */
#include "main/release/download_progress.h"

#include <fmt/format.h>

#include <algorithm>

namespace zelk {
namespace {

std::string megabytes(std::uint64_t bytes) {
    // Integer division does the cutting: 12'399'999 bytes are 123 tenths, printed as 12.3.
    const std::uint64_t tenths = bytes / 100'000;
    return fmt::format("{}.{}", tenths / 10, tenths % 10);
}

}  // namespace

DownloadPacer::DownloadPacer(DownloadWatcher watcher, std::chrono::milliseconds interval)
    : watcher_(std::move(watcher)), interval_(interval) {}

void DownloadPacer::arrived(std::uint64_t received, std::optional<std::uint64_t> total,
                            std::chrono::steady_clock::time_point now) noexcept {
    latest_ = DownloadProgress{.received = received, .total = total};
    if (reported_ && (*reported_ == *latest_ || now - reported_at_ < interval_)) return;
    reported_at_ = now;
    report(*latest_);
}

void DownloadPacer::ended() noexcept {
    if (!latest_) return;
    if (reported_ != latest_) report(*latest_);
    DownloadProgress end = *latest_;
    end.ended = true;
    report(end);
    // With latest_ empty again, a second call returns at once.
    latest_.reset();
}

void DownloadPacer::report(const DownloadProgress& progress) noexcept {
    // Recorded before the watcher runs, so a report lost to an exception counts as told and is not
    // repeated.
    reported_ = progress;
    if (!watcher_) return;
    try {
        watcher_(progress);
    } catch (...) {
        // Out of memory while telling: the figures are only a courtesy.
    }
}

std::string download_figures(const DownloadProgress& progress) {
    if (!progress.total) return fmt::format("{} MB", megabytes(progress.received));
    return fmt::format("{} of {} MB", megabytes(progress.received), megabytes(*progress.total));
}

std::optional<float> download_fraction(const DownloadProgress& progress) {
    if (!progress.total || *progress.total == 0) return std::nullopt;
    const double part = static_cast<double>(progress.received) / static_cast<double>(*progress.total);
    return static_cast<float>(std::clamp(part, 0.0, 1.0));
}

}  // namespace zelk
