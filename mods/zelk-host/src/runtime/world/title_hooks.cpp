#include "runtime/world/title_hooks.h"

#include "larp/loader/detour.h"
#include "runtime/mods/bare_content.h"
#include "runtime/mods/mod_calls.h"
#include "runtime/world/name_hash.h"
#include "zelk/host_log/host_log.h"
#include "zelk/platform/windows_text.h"

#include <fmt/format.h>

#include <atomic>
#include <cstring>
#include <string_view>

namespace zelk::host::world {
namespace {

constexpr std::string_view world_target = "zelk_host::world";

constexpr std::uint32_t story_content_key = title_name_hash("Story000");
static_assert(story_content_key == 0x5B5EEFFE);
constexpr std::uint32_t bare_content_key = 0xFF2E93E0;

using ScriptStart = std::uint32_t (*)(std::uint32_t name_hash, std::uint32_t* new_thread_id);

void* script_start_relay = nullptr;
std::uint32_t content_entry_size = 0;
std::uint32_t content_key_offset = 0;
std::atomic<bool> bare_content_given{false};

std::uint32_t script_start_hook(std::uint32_t script_hash, std::uint32_t* new_thread_id) {
    bool agreed = true;
    try {
        agreed = mods::run_script_start_callbacks(script_hash);
    } catch (...) {
        // Nothing of the host's may reach the title; the script starts.
    }
    if (!agreed) {
        if (new_thread_id != nullptr) *new_thread_id = 0;
        try {
            host_log::info(world_target, fmt::format("world: script {:08x} not started: a mod refused it", script_hash));
        } catch (...) {
        }
        return 0;
    }
    const std::uint32_t started = reinterpret_cast<ScriptStart>(script_start_relay)(script_hash, new_thread_id);
    try {
        host_log::info(world_target, fmt::format("world: script {:08x} started (thread {})", script_hash,
                                                 new_thread_id != nullptr ? *new_thread_id : started));
    } catch (...) {
    }
    return started;
}

const std::byte* find_content(std::uint32_t count, const std::byte* entries, std::uint32_t key) {
    for (std::uint32_t index = 0; index < count; ++index) {
        const std::byte* entry = entries + std::size_t{index} * content_entry_size;
        std::uint32_t entry_key;
        std::memcpy(&entry_key, entry + content_key_offset, sizeof entry_key);
        if (entry_key == key) return entry;
    }
    return nullptr;
}

// Takes the place of the title's lookup: the same answer, except that the
// story's content is the bare content while a mod asks for it.
const void* content_lookup_hook(std::uint32_t count, const void* entries, std::uint32_t key) {
    const auto* bytes = static_cast<const std::byte*>(entries);
    if (key == story_content_key && mods::bare_content_asked()) {
        if (const std::byte* bare = find_content(count, bytes, bare_content_key)) {
            if (!bare_content_given.exchange(true)) {
                try {
                    host_log::info(world_target,
                                   "world: the story's content asked for; the bare content given (a mod asked for it)");
                } catch (...) {
                }
            }
            return bare;
        }
    }
    return find_content(count, bytes, key);
}

}  // namespace

void install_title_hooks(const TitleBuildRecord* record, std::uintptr_t image_base) {
    if (record == nullptr) {
        host_log::warn(world_target, "world: no game-mode or script-start hooks: this build's script runtime is not known");
        return;
    }
    if (const auto mods = platform::environment_variable(L"LARP_MODS"); !mods || mods->empty()) return;

    const auto& start = record->script_start;
    const auto& lookup = record->content_lookup;
    content_entry_size = record->mode_table.content_entry_size;
    content_key_offset = record->mode_table.content_key;
    // Both with one suspension of the title's threads.
    const larp::loader::PatchRequest patches[] = {
        larp::loader::DetourRequest{.target = image_base + start.offset,
                                    .expected_bytes = start.expected_bytes,
                                    .displacement_positions = start.displacement_positions,
                                    .hook = reinterpret_cast<const void*>(&script_start_hook),
                                    .relay_entry = &script_start_relay},
        larp::loader::ReplaceRequest{.target = image_base + lookup.offset,
                                     .expected_bytes = lookup.expected_bytes,
                                     .hook = reinterpret_cast<const void*>(&content_lookup_hook),
                                     .displacement_positions = lookup.displacement_positions}};
    const auto placed = larp::loader::place_patches(patches);
    if (placed.at(0)) {
        host_log::info(world_target, "world: script starts and the game mode's content open to mods");
    } else {
        host_log::warn(world_target, fmt::format("world: script starts not open to mods: the handler at title+{:#x}: {}",
                                                 start.offset, placed[0].error()));
    }
    if (!placed.at(1)) {
        host_log::warn(world_target,
                       fmt::format("world: the content lookup at title+{:#x} not replaced (no bare content for mods): {}",
                                   lookup.offset, placed[1].error()));
    }
}

}  // namespace zelk::host::world
