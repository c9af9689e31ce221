#include "larp/loader/detour.h"

#include "larp/loader/patch_bytes.h"
#include "relay_pages.h"
#include "thread_freeze.h"
#include "zelk/host_log/host_log.h"
#include "zelk/platform/memory_regions.h"
#include "zelk/platform/windows_text.h"

#include <fmt/format.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <optional>

namespace larp::loader {
namespace {

constexpr std::string_view log_target = "larp_loader::detour";
constexpr std::uintptr_t page_bytes = 4096;

// Two patchers suspending each other would both wait for ever: one patch
// (or batch) at a time in the whole process.
std::mutex& patching_lock() {
    static auto* const lock = new std::mutex;
    return *lock;
}

std::string not_the_expected_code(std::uintptr_t target) {
    return fmt::format("the code at {:#x} is not the code the hook was written for", target);
}

bool holds_expected_bytes(std::uintptr_t target, std::span<const std::uint8_t> expected) {
    return std::memcmp(reinterpret_cast<const void*>(target), expected.data(), expected.size()) == 0;
}

// The displaced bytes span at most two pages; each gets back the protection
// it had, whatever the system reports when it is given back (Wine calls an
// image page write-copy once it was writable).
class WritableCode {
public:
    static std::optional<WritableCode> make(std::uintptr_t target, std::size_t length) {
        WritableCode code;
        const std::uintptr_t first = target & ~(page_bytes - 1);
        const std::uintptr_t last = (target + length - 1) & ~(page_bytes - 1);
        for (std::uintptr_t page = first; page <= last; page += page_bytes) {
            DWORD saved = 0;
            if (!::VirtualProtect(reinterpret_cast<void*>(page), 1, PAGE_EXECUTE_READWRITE, &saved)) return std::nullopt;
            code.pages_[code.count_++] = {page, saved};
            // An image page is copied on its first write: done now, with the
            // byte it already holds, so that no page fault is handled while
            // threads that may hold the system's memory locks are suspended.
            auto* const byte = reinterpret_cast<volatile std::uint8_t*>(std::max(target, page));
            *byte = *byte;
        }
        return code;
    }
    WritableCode(WritableCode&& other) noexcept : pages_(other.pages_), count_(std::exchange(other.count_, 0)) {}
    WritableCode& operator=(WritableCode&&) = delete;
    ~WritableCode() {
        for (std::size_t index = 0; index < count_; ++index) {
            DWORD ignored = 0;
            ::VirtualProtect(reinterpret_cast<void*>(pages_[index].address), 1, pages_[index].saved, &ignored);
        }
    }

private:
    WritableCode() = default;
    struct SavedPage {
        std::uintptr_t address = 0;
        DWORD saved = 0;
    };
    std::array<SavedPage, 2> pages_{};
    std::size_t count_ = 0;
};

// A patch that passed every check, its relay written, its target writable,
// waiting for the threads to be frozen.
struct ReadyPatch {
    std::size_t index = 0;  // of its request
    PatchSite site;
    std::uintptr_t relay_slot = 0;
    PatchBytes bytes;
    void** relay_entry = nullptr;
    void* earlier_relay_entry = nullptr;
    WritableCode writable;
};

// Patches of one page each saved the protection the one before them left:
// given back last to first, the page ends as it was.
struct ReadyPatches : std::vector<ReadyPatch> {
    ReadyPatches() = default;
    ReadyPatches(const ReadyPatches&) = delete;
    ReadyPatches& operator=(const ReadyPatches&) = delete;
    ~ReadyPatches() {
        while (!empty()) pop_back();
    }
};

PatchSite site_of(const PatchRequest& request) {
    if (const auto* detour_request = std::get_if<DetourRequest>(&request)) {
        return {detour_request->target, detour_request->expected_bytes, detour_request->displacement_positions,
                reinterpret_cast<std::uintptr_t>(detour_request->hook)};
    }
    const auto& replace_request = std::get<ReplaceRequest>(request);
    return {replace_request.target, replace_request.expected_bytes, replace_request.displacement_positions,
            reinterpret_cast<std::uintptr_t>(replace_request.hook)};
}

bool overlaps(const PatchSite& first, const PatchSite& second) {
    return first.target < second.target + second.displaced.size() && second.target < first.target + first.displaced.size();
}

std::expected<ReadyPatch, std::string> prepare(std::size_t index, const PatchRequest& request,
                                               std::span<const ReadyPatch> earlier) {
    const PatchSite site = site_of(request);
    if (auto checked = check_patch_site(site.displaced.size(), site.displacement_positions); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    if (site.hook == 0) return std::unexpected(fmt::format("the hook for the code at {:#x} is null", site.target));
    if (!zelk::platform::is_readable(site.target, site.displaced.size()) ||
        !holds_expected_bytes(site.target, site.displaced)) {
        return std::unexpected(not_the_expected_code(site.target));
    }
    // Once an earlier patch of the batch is written these bytes are not the
    // expected ones any more.
    for (const auto& other : earlier) {
        if (overlaps(site, other.site)) return std::unexpected(not_the_expected_code(site.target));
    }
    auto slot = claim_relay_slot(site.target);
    if (!slot) return std::unexpected(std::move(slot.error()));
    auto bytes = build_patch(site, *slot);
    if (!bytes) {
        give_back_relay_slot(*slot);
        return std::unexpected(std::move(bytes.error()));
    }
    if (auto written = write_relay(*slot, bytes->relay_bytes()); !written) {
        give_back_relay_slot(*slot);
        return std::unexpected(std::move(written.error()));
    }
    auto writable = WritableCode::make(site.target, site.displaced.size());
    if (!writable) {
        give_back_relay_slot(*slot);
        return std::unexpected(fmt::format("the code at {:#x} cannot be made writable", site.target));
    }
    const auto* detour_request = std::get_if<DetourRequest>(&request);
    return ReadyPatch{index, site, *slot, *bytes, detour_request ? detour_request->relay_entry : nullptr, nullptr,
                      std::move(*writable)};
}

void trace_placed(const PatchRequest& request, const ReadyPatch& patch) {
    if (!zelk::host_log::is_written(zelk::host_log::LogLevel::Trace)) return;
    const auto hex = [](std::uintptr_t address) { return fmt::format("{:#x}", address); };
    if (std::holds_alternative<DetourRequest>(request)) {
        zelk::host_log::write(zelk::host_log::LogLevel::Trace, log_target, "detour: placed",
                              {{"target", hex(patch.site.target)},
                               {"relay", hex(patch.relay_slot)},
                               {"hook", hex(patch.site.hook)}});
    } else {
        zelk::host_log::write(zelk::host_log::LogLevel::Trace, log_target, "replacement: placed",
                              {{"target", hex(patch.site.target)}, {"hook", hex(patch.site.hook)}});
    }
}

}  // namespace

std::vector<std::expected<void, std::string>> place_patches(std::span<const PatchRequest> requests) {
    std::lock_guard patching(patching_lock());
    std::vector<std::expected<void, std::string>> results(requests.size());
    ReadyPatches ready;
    ready.reserve(requests.size());
    for (std::size_t index = 0; index < requests.size(); ++index) {
        auto patch = prepare(index, requests[index], ready);
        if (patch) ready.push_back(std::move(*patch));
        else results[index] = std::unexpected(std::move(patch.error()));
    }
    if (ready.empty()) return results;

    // The hooks may run as soon as the jumps are written.
    for (auto& patch : ready) {
        if (patch.relay_entry == nullptr) continue;
        patch.earlier_relay_entry = *patch.relay_entry;
        *patch.relay_entry = reinterpret_cast<void*>(patch.relay_slot + relay_copy_offset);
    }
    const auto fail_all = [&](const std::string& error) {
        for (auto& patch : ready) {
            if (patch.relay_entry != nullptr) *patch.relay_entry = patch.earlier_relay_entry;
            results[patch.index] = std::unexpected(error);
        }
        // Their relays are written and unused: left in place.
    };

    // Whether a target changed after it was compared (another thread hooked
    // it meanwhile): looked at again while the threads are frozen.
    std::vector<char> changed_meanwhile(ready.size(), 0);
    std::size_t threads_frozen = 0;
    std::size_t threads_moved = 0;
    DWORD move_error = 0;
    {
        auto frozen = FrozenThreads::freeze_other_threads();
        if (!frozen) {
            fail_all(frozen.error());
            return results;
        }
        // Nothing in this block allocates: a frozen thread may hold the heap.
        threads_frozen = frozen->count();
        for (std::size_t at = 0; at < ready.size(); ++at) {
            changed_meanwhile[at] = !holds_expected_bytes(ready[at].site.target, ready[at].site.displaced);
        }
        const auto destination = [&](std::uintptr_t instruction) {
            for (std::size_t at = 0; at < ready.size(); ++at) {
                if (changed_meanwhile[at]) continue;
                const auto& patch = ready[at];
                const std::uintptr_t next = instruction_after_patch(instruction, patch.site.target,
                                                                    patch.site.displaced.size(), patch.relay_slot);
                if (next != instruction) return next;
            }
            return instruction;
        };
        // A moved thread runs the relay's copy, which is right whether or not
        // the target is rewritten yet: moving first means that a failed move
        // leaves every target as it was.
        move_error = frozen->move_threads(destination, threads_moved);
        if (move_error == 0) {
            for (std::size_t at = 0; at < ready.size(); ++at) {
                if (changed_meanwhile[at]) continue;
                const auto& patch = ready[at];
                std::memcpy(reinterpret_cast<void*>(patch.site.target), patch.bytes.patch.data(),
                            patch.bytes.patch_length);
                ::FlushInstructionCache(::GetCurrentProcess(), reinterpret_cast<void*>(patch.site.target),
                                        patch.bytes.patch_length);
            }
        }
    }  // the threads run again

    if (move_error != 0) {
        fail_all(fmt::format("a thread could not be moved out of the code being patched: {}",
                             zelk::platform::windows_error_text(move_error)));
        return results;
    }
    std::size_t written = 0;
    for (std::size_t at = 0; at < ready.size(); ++at) {
        auto& patch = ready[at];
        if (changed_meanwhile[at]) {
            if (patch.relay_entry != nullptr) *patch.relay_entry = patch.earlier_relay_entry;
            results[patch.index] = std::unexpected(not_the_expected_code(patch.site.target));
            continue;
        }
        ++written;
        trace_placed(requests[patch.index], patch);
    }
    if (zelk::host_log::is_written(zelk::host_log::LogLevel::Trace)) {
        zelk::host_log::write(zelk::host_log::LogLevel::Trace, log_target, "patches: written",
                              {{"patches", std::to_string(written)},
                               {"threads_frozen", std::to_string(threads_frozen)},
                               {"threads_moved", std::to_string(threads_moved)}});
    }
    return results;  // `ready` gives the targets their protection back
}

std::expected<void, std::string> detour(const DetourRequest& request) {
    const PatchRequest requests[] = {request};
    return std::move(place_patches(requests).front());
}

std::expected<void, std::string> replace(const ReplaceRequest& request) {
    const PatchRequest requests[] = {request};
    return std::move(place_patches(requests).front());
}

}  // namespace larp::loader
