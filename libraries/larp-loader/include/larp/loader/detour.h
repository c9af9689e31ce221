// Detours and replacements of functions in this process. A detour sends
// every call of the target to the hook, which can run the target's own
// function through its relay; a replacement sends every call to the hook for
// good. While the target's bytes are written every other thread of the
// process is suspended, and one stopped inside the displaced bytes goes on
// at the same instruction in the relay.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace larp::loader {

struct DetourRequest {
    std::uintptr_t target = 0;
    std::span<const std::uint8_t> expected_bytes;          // 5..19 bytes, all displaced
    std::span<const std::uint8_t> displacement_positions;  // where rel32 displacements sit inside them
    const void* hook = nullptr;
    void** relay_entry = nullptr;  // receives the relay's copy of the displaced bytes: calling it runs the original
};

struct ReplaceRequest {
    std::uintptr_t target = 0;
    std::span<const std::uint8_t> expected_bytes;  // 5..19 bytes
    const void* hook = nullptr;                     // takes over the function completely
    // Where rel32 displacements sit inside the expected bytes. The relay
    // keeps a copy of them for a thread caught inside them while the
    // replacement is written; without a displacement none need naming.
    std::span<const std::uint8_t> displacement_positions = {};
};

std::expected<void, std::string> detour(const DetourRequest& request);
std::expected<void, std::string> replace(const ReplaceRequest& request);

using PatchRequest = std::variant<DetourRequest, ReplaceRequest>;

// Several patches with one suspension of the process's other threads (each
// costs milliseconds under Wine). Each request is checked on its own and
// gets its own result, in order; those that pass are written together.
std::vector<std::expected<void, std::string>> place_patches(std::span<const PatchRequest> requests);

}  // namespace larp::loader
