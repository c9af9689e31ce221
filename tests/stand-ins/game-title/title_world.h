// The title's game world as far as the host touches it: script threads,
// game modes and their content, natives. The functions whose bytes matter
// are in title_code.S and title_natives.S.
#pragma once

#include "title_layout.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

struct PoolObject {
    std::uint32_t type;  // TITLE_POOL_TYPE_*, 0 for a free entry
    std::uint32_t id;
};

struct ObjectPool {
    PoolObject objects[TITLE_POOL_CAPACITY];
};

struct ScriptThread {
    std::uint32_t id;
    std::uint32_t state;
    std::uint32_t name_hash;
    std::uint32_t reserved;
    const void* program;
    std::uint64_t updates_run;
    ObjectPool* pool;
};
static_assert(sizeof(ScriptThread) == TITLE_THREAD_SIZE);
static_assert(offsetof(ScriptThread, id) == TITLE_THREAD_ID);
static_assert(offsetof(ScriptThread, state) == TITLE_THREAD_STATE);
static_assert(offsetof(ScriptThread, name_hash) == TITLE_THREAD_NAME_HASH);
static_assert(offsetof(ScriptThread, program) == TITLE_THREAD_PROGRAM);
static_assert(offsetof(ScriptThread, pool) == TITLE_THREAD_POOL);

struct ContentEntry {
    std::uint32_t key;
    std::uint32_t flags;
    char name[32];
    std::uint64_t data[4];
};
static_assert(sizeof(ContentEntry) == TITLE_CONTENT_ENTRY_SIZE);
static_assert(offsetof(ContentEntry, key) == TITLE_CONTENT_KEY);

struct GameMode {
    std::uint32_t name_hash;
    std::uint32_t content_count;
    const ContentEntry* content;
};
static_assert(sizeof(GameMode) == TITLE_MODE_SIZE);
static_assert(offsetof(GameMode, content_count) == TITLE_MODE_CONTENT_COUNT);
static_assert(offsetof(GameMode, content) == TITLE_MODE_CONTENT);

struct ModeOwner {
    std::uint32_t mode_count;
    std::uint32_t reserved;
    GameMode* modes;
    std::byte unrelated[TITLE_MODE_OWNER_CURRENT - 16];
    GameMode* current;
};
static_assert(sizeof(ModeOwner) == TITLE_MODE_OWNER_SIZE);
static_assert(offsetof(ModeOwner, modes) == TITLE_MODE_OWNER_MODES);
static_assert(offsetof(ModeOwner, current) == TITLE_MODE_OWNER_CURRENT);

struct NativeContext {
    std::uint64_t* result;
    std::uint32_t argument_count;
    std::uint32_t reserved;
    const std::uint64_t* arguments;
};
static_assert(offsetof(NativeContext, result) == TITLE_NATIVE_RESULT);
static_assert(offsetof(NativeContext, argument_count) == TITLE_NATIVE_ARGUMENT_COUNT);
static_assert(offsetof(NativeContext, arguments) == TITLE_NATIVE_ARGUMENTS);

extern "C" {
void* title_tls_block();
ScriptThread** title_current_thread_slot();
void title_script_update();
std::uint32_t title_start_script(std::uint32_t name_hash, std::uint32_t* new_thread_id);
const ContentEntry* title_find_mode_content(std::uint32_t count, const ContentEntry* entries, std::uint32_t key);
std::uint32_t title_read_streamed_asset(const std::uint32_t* asset);
void title_crash();
extern char title_crash_site[];
long title_filter_fault();
extern char title_filter_fault_site[];
// The title's own iterator over its running script threads: the one after
// `previous` (the first for null), null after the last.
ScriptThread* title_next_script_thread(const ScriptThread* previous);
// Removes one object from a script thread's pool; false when it has none
// of that type and id.
bool title_pool_remove(ScriptThread* thread, std::uint32_t type, std::uint32_t id);
extern unsigned char title_tls_call_site[];
extern unsigned _tls_index;
}

namespace stand_in {

// Jenkins one-at-a-time over the lower-cased name: the title's name hashes.
std::uint32_t name_hash(const char* name);

void start_world();
// What the world did, for the record at exit.
std::uint64_t script_updates_run();
// Where each native's handler lies in the image: its hash (16 hexadecimal
// digits) to its offset from the image base, for the record at start.
nlohmann::json native_handler_offsets(std::uintptr_t image_base);

}  // namespace stand_in
