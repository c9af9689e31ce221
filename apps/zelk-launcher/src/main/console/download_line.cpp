#include "main/console/download_line.h"

#include <fmt/format.h>

#include <algorithm>

namespace zelk {

std::string console_download_line(const DownloadProgress& progress) {
    if (!progress.total || *progress.total == 0)
        return fmt::format("Downloading zelk.dll: {}", download_figures(progress));
    // Cut, not rounded: 100% only once the whole body is in. The body is
    // capped far below where received * 100 could overflow.
    const std::uint64_t percent = std::min<std::uint64_t>(progress.received * 100 / *progress.total, 100);
    return fmt::format("Downloading zelk.dll: {} ({}%)", download_figures(progress), percent);
}

}  // namespace zelk
