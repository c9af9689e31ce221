// The title's script threads, its game-mode table and its pools as the
// console shows them, read through the build record's layouts. Every read
// of the title's memory runs in the fault guard: a wrong layout answers
// with the fault instead of ending the game.
#pragma once

#include "runtime/world/title_world.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace zelk::host::world {

struct ScriptThreadView {
    std::uint32_t slot = 0;  // in the thread table; the iterator's order for threads_by_iterator
    std::uintptr_t address = 0;
    std::uint32_t id = 0;
    std::uint32_t state = 0;
    std::uint32_t name_hash = 0;
    std::uintptr_t program = 0;
};

namespace detail {

// Bound on what is read, whatever a wrong layout claims.
inline constexpr std::uint32_t most_threads = 1024;

// TEB.ThreadLocalStoragePointer of this thread: the TLS blocks of its
// modules, the title's among them.
inline std::byte* const* tls_array() {
    std::byte* const* array;
    asm("movq %%gs:0x58, %0" : "=r"(array));
    return array;
}

template <typename Value>
Value read_at(std::uintptr_t address) {
    Value value;
    std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof value);
    return value;
}

}  // namespace detail

// Unguarded, for code already in the guard, and inline, for every native
// call makes them: the first thread in use in the table, and where this OS
// thread's TLS block names the running script.
inline std::optional<std::uintptr_t> first_script_thread(const TitleWorld& world) {
    const auto& layout = world.record->script_thread;
    const std::uintptr_t table = world.image_base + world.record->thread_table.threads;
    const std::uint32_t capacity = std::min(world.record->thread_table.capacity, detail::most_threads);
    for (std::uint32_t slot = 0; slot < capacity; ++slot) {
        const std::uintptr_t entry = table + std::uintptr_t{slot} * layout.size;
        if (detail::read_at<std::uint32_t>(entry + layout.state) != layout.free_state) return entry;
    }
    return std::nullopt;
}

inline std::uintptr_t* current_script_thread_slot(const TitleWorld& world) {
    return reinterpret_cast<std::uintptr_t*>(detail::tls_array()[world.tls_index] +
                                             world.record->script_thread.tls_current_thread);
}

// The entries of the thread table that are in use. Error: "the thread
// table faulted: {}".
std::expected<std::vector<ScriptThreadView>, std::string> script_threads_in_table(const TitleWorld& world);
// The running scripts as the title's own iterator gives them. Error: "the
// title's thread iterator faulted: {}".
std::expected<std::vector<ScriptThreadView>, std::string> script_threads_by_iterator(const TitleWorld& world);

// What natives depend on in this OS thread: the title's TLS block and the
// script thread it names now.
struct ThreadContextView {
    std::uintptr_t tls_block = 0;
    std::uintptr_t current_thread = 0;
};
std::expected<ThreadContextView, std::string> thread_context(const TitleWorld& world);

struct GameModeView {
    std::uint32_t name_hash = 0;
    std::uint32_t content_count = 0;
    std::uintptr_t content = 0;
};
struct ModeTableView {
    std::uintptr_t owner = 0;
    std::uint32_t count = 0;
    std::uintptr_t modes_address = 0;
    std::uintptr_t current = 0;
    std::vector<GameModeView> modes;
};
// Error: "no mode table (owner {:#x})" while the owner is null, "the mode
// table faulted: {}".
std::expected<ModeTableView, std::string> mode_table(const TitleWorld& world);

// Removes one object from the pool of the script thread with this id
// through the title's own removal; whether it had it. Errors: "no script
// thread {}", "the pool's remove faulted: {}".
std::expected<bool, std::string> remove_pool_object(const TitleWorld& world, std::uint32_t thread_id,
                                                    std::uint32_t type, std::uint32_t object_id);

}  // namespace zelk::host::world
