#include "host/host_state.h"

#include <windows.h>

#include <atomic>
#include <cstring>

namespace zelk::host {
namespace {

// Written by the loader's thread and read by the host thread: it only ever
// changes from 0 to 1. WaitOnAddress watches its byte.
std::atomic<std::uint8_t> runner_owns_api_flag{0};
static_assert(sizeof(std::atomic<std::uint8_t>) == 1 && std::atomic<std::uint8_t>::is_always_lock_free);
std::atomic<std::uint32_t> tls_index{0};

}  // namespace

bool table_means_runner_owns_api(const void* table) {
    if (table == nullptr) return false;
    // The version is read only from a table long enough to hold the API.
    std::uint32_t size = 0, version = 0;
    std::memcpy(&size, table, sizeof size);
    if (size < offered_api_size) return false;
    std::memcpy(&version, static_cast<const std::byte*>(table) + 4, sizeof version);
    return version > 3;
}

void mark_runner_owns_api() {
    runner_owns_api_flag.store(1);
    ::WakeByAddressAll(&runner_owns_api_flag);
}

bool runner_owns_api() { return runner_owns_api_flag.load() != 0; }

void sleep_unless_runner_offers(std::chrono::milliseconds time) {
    std::uint8_t unset = 0;
    ::WaitOnAddress(&runner_owns_api_flag, &unset, sizeof unset, static_cast<DWORD>(time.count()));
}

void set_title_tls_index(std::uint32_t index) { tls_index.store(index); }

std::uint32_t title_tls_index() { return tls_index.load(); }

}  // namespace zelk::host
