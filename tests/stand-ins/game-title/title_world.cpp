/*
 * Keeps the simulated game's state in globals and lets scripts and natives act on it.
 * title_run_script_threads makes one pass over the thread table, then starts the scripts due at
 * this update and now and then looks up the story's content. Natives arrive through handlers
 * generated from the two native lists, and each handler passes its hash to run_native. start_world
 * has to come before the first content lookup, which follows owner.current, and before the game
 * timer is read. threads_lock covers starting, running and ending threads.
 */
#include "title_world.h"

#include "larp/natives.h"
#include "title_record.h"
#include "title_unnamed_natives.h"

#include <windows.h>

#include <fmt/format.h>

#include <atomic>
#include <cstring>
#include <mutex>

extern "C" {
// Zero-initialised, and TITLE_THREAD_STATE_FREE is 0, so the whole table starts out free.
__declspec(dllexport) ScriptThread title_script_threads[TITLE_THREAD_CAPACITY];
// Paired with the thread table by index: the thread in slot 5 uses pool 5.
ObjectPool title_thread_pools[TITLE_THREAD_CAPACITY];
__declspec(dllexport) ModeOwner* title_mode_owner = nullptr;
std::uint64_t title_script_updates = 0;
}

namespace stand_in {
namespace {

// The 64-bit underlying type holds the hashes whole, and the names serve as case labels in
// run_native.
enum NativeHash : std::uint64_t {
#define TITLE_NATIVE_HASH(name, hash) native_##name = UINT64_C(hash),
    LARP_NATIVES(TITLE_NATIVE_HASH)
    TITLE_UNNAMED_NATIVES(TITLE_NATIVE_HASH)
#undef TITLE_NATIVE_HASH
};

std::mutex threads_lock;
// Starts at 1 because 0 means no thread, both for a start that found no free slot and for a native
// called outside a script.
std::uint32_t next_thread_id = 1;
const char program_bytes[] = "stand-in script program";

ContentEntry story_content[3];
GameMode modes[2];
ModeOwner owner{};

// The key found by the previous lookup; 0 stands for not found.
std::uint32_t last_content_key = 0;
std::int64_t started_at_us = 0;
std::atomic<bool> faded_out{false};
float player_coords[3] = {120.0f, -450.5f, 30.25f};
float player_heading = 90.0f;
std::uint64_t player_health = 200;

struct ScriptStart {
    std::uint64_t at_update;
    const char* name;
};
// A script starts in the pass whose update count equals at_update exactly, so a skipped count
// would skip the start.
constexpr ScriptStart scheduled_starts[] = {{1, "startup"}, {30, "main"}, {90, "ambient_population"}};

void fill_content(ContentEntry& entry, std::uint32_t key, const char* name) {
    entry = {};
    entry.key = key;
    // The entry was zeroed above and at most 31 characters are copied, so the name stays
    // terminated even when it is cut.
    std::strncpy(entry.name, name, sizeof entry.name - 1);
}

// The title looks at the story's content now and then, as a game that
// (re)starts its story mode would.
void look_up_story_content() {
    const GameMode& story = *owner.current;
    const ContentEntry* entry = title_find_mode_content(story.content_count, story.content, TITLE_STORY_CONTENT_KEY);
    const std::uint32_t key = entry ? entry->key : 0;
    // Records changes only: the first look that finds the story's key differs from 0 and is
    // recorded, and later looks with the same answer stay silent.
    if (key == last_content_key) return;
    last_content_key = key;
    record_event("content", {{"asked", TITLE_STORY_CONTENT_KEY}, {"key", key}, {"name", entry ? entry->name : ""}});
}

float float_argument(const NativeContext& context, std::uint32_t index) {
    float value = 0;
    // A float lies in the low four bytes of its eight-byte slot; a missing argument reads as 0.
    if (index < context.argument_count) std::memcpy(&value, &context.arguments[index], sizeof value);
    return value;
}

std::uint64_t argument(const NativeContext& context, std::uint32_t index) {
    return index < context.argument_count ? context.arguments[index] : 0;
}

void put_float(std::uint64_t& slot, float value) {
    // Clears the upper half, which the four-byte copy leaves alone: 90.0f becomes
    // 0x0000000042B40000.
    slot = 0;
    std::memcpy(&slot, &value, sizeof value);
}

// Call with threads_lock held. The state check matters because a freed slot keeps its old id.
ScriptThread* thread_by_id(std::uint32_t id) {
    for (auto& thread : title_script_threads)
        if (thread.state != TITLE_THREAD_STATE_FREE && thread.id == id) return &thread;
    return nullptr;
}

void run_native(std::uint64_t hash, NativeContext* context) {
    std::uint64_t* result = context->result;
    // Natives that set nothing, and unknown hashes, thus answer 0 instead of whatever the slot
    // held.
    result[0] = 0;
    switch (hash) {
        case native_PLAYER_ID: result[0] = 0; break;
        case native_PLAYER_PED_ID:
        case native_GET_PLAYER_PED: result[0] = 0x100; break;
        case native_DOES_ENTITY_EXIST: result[0] = argument(*context, 0) == 0x100; break;
        case native_GET_ENTITY_COORDS:
            // A vector fills three eight-byte slots, one for each axis, so the caller's result
            // needs room for all three.
            for (int axis = 0; axis < 3; ++axis) put_float(result[axis], player_coords[axis]);
            break;
        case native_SET_ENTITY_COORDS:
            // Argument 0 is the entity, so the coordinates are arguments 1 to 3.
            for (std::uint32_t axis = 0; axis < 3; ++axis) player_coords[axis] = float_argument(*context, axis + 1);
            break;
        case native_GET_ENTITY_HEADING: put_float(result[0], player_heading); break;
        case native_SET_ENTITY_HEADING: player_heading = float_argument(*context, 1); break;
        case native_GET_ENTITY_HEALTH: result[0] = player_health; break;
        case native_SET_ENTITY_HEALTH: player_health = argument(*context, 1); break;
        // Milliseconds since start_world: 2,500,000 microseconds give 2500.
        case native_GET_GAME_TIMER: result[0] = static_cast<std::uint64_t>((unix_microseconds_now() - started_at_us) / 1000); break;
        case native_GET_FRAME_TIME: put_float(result[0], 1.0f / 60.0f); break;
        case native_GET_CLOCK_HOURS: result[0] = 12; break;
        case native_GET_HASH_KEY: {
            const auto* text = reinterpret_cast<const char*>(argument(*context, 0));
            result[0] = text ? name_hash(text) : 0;
            break;
        }
        case native_REQUEST_MODEL:
        case native_HAS_MODEL_LOADED: result[0] = 1; break;
        case native_REQUEST_STREAMED_ASSET:
            result[0] = title_read_streamed_asset(reinterpret_cast<const std::uint32_t*>(argument(*context, 0)));
            break;
        case native_IS_SCREEN_FADED_OUT: result[0] = faded_out.load(); break;
        case native_IS_SCREEN_FADED_IN: result[0] = !faded_out.load(); break;
        case native_DO_SCREEN_FADE_IN:
        case native_DO_SCREEN_FADE_OUT:
            // The fade is complete at once; the duration is only recorded.
            faded_out = hash == native_DO_SCREEN_FADE_OUT;
            record_event("fade", {{"out", faded_out.load()}, {"milliseconds", argument(*context, 0)}});
            break;
        case native_GET_ID_OF_THIS_THREAD: {
            const ScriptThread* current = *title_current_thread_slot();
            result[0] = current ? current->id : 0;
            break;
        }
        case native_TERMINATE_THREAD:
        case native__REQUEST_THREAD_EXIT: {
            const auto id = static_cast<std::uint32_t>(argument(*context, 0));
            bool found = false;
            {
                std::lock_guard guard(threads_lock);
                if (ScriptThread* thread = thread_by_id(id)) {
                    // Terminating frees the slot at once, while an exit request leaves the thread
                    // one more turn in the next pass, which then frees it.
                    thread->state = hash == native_TERMINATE_THREAD ? TITLE_THREAD_STATE_FREE : TITLE_THREAD_STATE_EXITING;
                    found = true;
                }
            }
            record_event(hash == native_TERMINATE_THREAD ? "thread_terminated" : "thread_exit_requested",
                         {{"thread", id}, {"found", found}});
            break;
        }
        case native_SCRIPT_UPDATES_RUN: result[0] = title_script_updates; break;
        case native_IS_ADDRESS_READABLE:
            result[0] = ::IsBadReadPtr(reinterpret_cast<const void*>(argument(*context, 0)), 1) ? 0 : 1;
            break;
        default: break;
    }
}

}  // namespace

std::uint32_t name_hash(const char* name) {
    std::uint32_t hash = 0;
    // Only ASCII capitals are folded, and bytes are taken as unsigned so that those above 127 add
    // the same on every compiler. Both "A" and "a" give 0xCA2E9442, and an empty name gives 0.
    for (const char* c = name; *c != '\0'; ++c) {
        unsigned char byte = static_cast<unsigned char>(*c);
        if (byte >= 'A' && byte <= 'Z') byte = static_cast<unsigned char>(byte - 'A' + 'a');
        hash += byte;
        hash += hash << 10;
        hash ^= hash >> 6;
    }
    hash += hash << 3;
    hash ^= hash >> 11;
    hash += hash << 15;
    return hash;
}

void start_world() {
    started_at_us = unix_microseconds_now();
    fill_content(story_content[0], name_hash("freemode000"), "freemode000");
    fill_content(story_content[1], TITLE_STORY_CONTENT_KEY, "story000");
    fill_content(story_content[2], TITLE_BARE_CONTENT_KEY, "bare");
    modes[0] = {name_hash("story"), 3, story_content};
    // Both modes share one array; the count of 1 lets this one see only freemode000.
    modes[1] = {name_hash("freemode"), 1, story_content};
    owner.mode_count = 2;
    owner.modes = modes;
    owner.current = &modes[0];
    // Set last, so the exported pointer stays null until the owner is filled in.
    title_mode_owner = &owner;
}

std::uint64_t script_updates_run() { return title_script_updates; }

}  // namespace stand_in

extern "C" {

// Runs every script thread once, with this thread's TLS naming it as the
// current one while it runs: natives reach their script's state that way.
void title_run_script_threads() {
    using namespace stand_in;
    {
        // title_start_script_thread takes this same mutex, which one thread cannot lock twice, so
        // the scheduled starts below wait until this block has released it.
        std::lock_guard guard(threads_lock);
        ScriptThread** current = title_current_thread_slot();
        for (auto& thread : title_script_threads) {
            if (thread.state == TITLE_THREAD_STATE_FREE) continue;
            *current = &thread;
            ++thread.updates_run;
            if (thread.state == TITLE_THREAD_STATE_EXITING) {
                thread.state = TITLE_THREAD_STATE_FREE;
                record_event("thread_exited", {{"thread", thread.id}});
            }
            *current = nullptr;
        }
    }
    for (const auto& start : scheduled_starts) {
        if (title_script_updates == start.at_update) {
            std::uint32_t id = 0;
            title_start_script(name_hash(start.name), &id);
        }
    }
    // True at updates 10, 70, 130 and so on.
    if (title_script_updates % 60 == 10) look_up_story_content();
}

std::uint32_t title_start_script_thread(std::uint32_t name_hash, std::uint32_t* new_thread_id, ScriptThread* threads) {
    using namespace stand_in;
    // Stays 0 when the table is full; the event is then still recorded, with thread 0.
    std::uint32_t id = 0;
    {
        std::lock_guard guard(threads_lock);
        for (std::size_t slot = 0; slot < TITLE_THREAD_CAPACITY; ++slot) {
            if (threads[slot].state != TITLE_THREAD_STATE_FREE) continue;
            id = next_thread_id++;
            // Each script makes a ped and a vehicle of its own at start.
            title_thread_pools[slot] = {};
            // The pool was emptied first because a reused slot still holds the former thread's
            // objects. Thread 1 gets ped 0x101 and vehicle 0x201, beside the player's 0x100.
            title_thread_pools[slot].objects[0] = {TITLE_POOL_TYPE_PED, 0x100 + id};
            title_thread_pools[slot].objects[1] = {TITLE_POOL_TYPE_VEHICLE, 0x200 + id};
            threads[slot] = {id, TITLE_THREAD_STATE_RUNNING, name_hash, 0, program_bytes, 0, &title_thread_pools[slot]};
            break;
        }
    }
    if (new_thread_id) *new_thread_id = id;
    record_event("script_started", {{"name_hash", name_hash}, {"thread", id}});
    return id;
}

__declspec(dllexport) ScriptThread* title_next_script_thread(const ScriptThread* previous) {
    // Works from the slot's position, not its state, so the walk goes on even when the previous
    // thread has since been freed. Exiting threads are returned too.
    std::size_t slot = previous == nullptr ? 0 : static_cast<std::size_t>(previous - title_script_threads) + 1;
    for (; slot < TITLE_THREAD_CAPACITY; ++slot)
        if (title_script_threads[slot].state != TITLE_THREAD_STATE_FREE) return &title_script_threads[slot];
    return nullptr;
}

__declspec(dllexport) bool title_pool_remove(ScriptThread* thread, std::uint32_t type, std::uint32_t id) {
    // A thread pointer that is not one of the title's faults here, as a
    // wrong pointer would in the game.
    for (auto& object : thread->pool->objects) {
        // Type 0 marks a free entry, so asking for type 0 and id 0 removes nothing.
        if (object.type == type && object.type != 0 && object.id == id) {
            object = {};
            stand_in::record_event("pool_removed", {{"thread", thread->id}, {"type", type}, {"id", id}});
            return true;
        }
    }
    return false;
}

#define TITLE_NATIVE_HANDLER(name, hash) \
    void title_native_##name(NativeContext* context) { stand_in::run_native(UINT64_C(hash), context); }
LARP_NATIVES(TITLE_NATIVE_HANDLER)
TITLE_UNNAMED_NATIVES(TITLE_NATIVE_HANDLER)
#undef TITLE_NATIVE_HANDLER

}  // extern "C"

namespace stand_in {

// A handler at 0x140001200 in an image based at 0x140000000 is listed with 4608 (0x1200). The base
// must be that of the image holding the handlers.
nlohmann::json native_handler_offsets(std::uintptr_t image_base) {
    nlohmann::json offsets = nlohmann::json::object();
#define TITLE_NATIVE_OFFSET(name, hash) \
    offsets[fmt::format("{:016x}", UINT64_C(hash))] = reinterpret_cast<std::uintptr_t>(&title_native_##name) - image_base;
    LARP_NATIVES(TITLE_NATIVE_OFFSET)
    TITLE_UNNAMED_NATIVES(TITLE_NATIVE_OFFSET)
#undef TITLE_NATIVE_OFFSET
    return offsets;
}

}  // namespace stand_in
