// Waiting for the title's executable image to be ready in memory: an image
// region with the file's TimeDateStamp and SizeOfImage whose code holds the
// TLS call site (some builds only unpack it after start).
#pragma once

#include "host/pe_headers.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

namespace zelk::host {

struct TitleImage {
    std::uintptr_t base = 0;
    std::uint32_t tls_index = 0;
};

// One pass: walks the address space from 0x10000 with VirtualQuery, takes
// the first region that is the title's image, and scans its executable
// sections for the TLS accessor. `give_up` is asked between regions, so a
// pass ends early when it says so.
std::optional<TitleImage> find_title_image(const TitleHeaderValues& expected,
                                           const std::function<bool()>& give_up = {});

enum class ImageWaitEnd { RunnerOwnsApi, TimedOut };

// Repeats the pass every `poll` until the image is found, the time limit
// has passed, or a runner offers the mod API itself.
std::expected<TitleImage, ImageWaitEnd> wait_for_title_image(const TitleHeaderValues& expected,
                                                             std::chrono::milliseconds limit,
                                                             std::chrono::milliseconds poll);

}  // namespace zelk::host
