#include "runtime/mods/bare_content.h"

#include "runtime/mods/mod_registry.h"
#include "zelk/host_log/host_log.h"

#include <fmt/format.h>

#include <atomic>
#include <mutex>

namespace zelk::host::mods {
namespace {

std::atomic<bool> asked{false};
// One change at a time, so the lines come in the order of the changes.
std::mutex update_lock;

}  // namespace

bool bare_content_asked() { return asked.load(std::memory_order_acquire); }

void update_bare_content() {
    std::lock_guard guard(update_lock);
    const bool now = mod_registry().any_asks_for_bare_content();
    if (asked.exchange(now) != now) {
        host_log::info("zelk_host::mods", fmt::format("mods: the bare content {}", now ? "asked for" : "no longer asked for"));
    }
}

}  // namespace zelk::host::mods
