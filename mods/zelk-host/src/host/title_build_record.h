// The one title build that the host knows: what it relies on inside that
// build, as offsets from the title's image base. Generated at build time
// from the record file (see mods/zelk-host/cmake/title_record_source.cmake).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zelk::host {

// A function of the title that a hook replaces the start of.
struct TitleCodeSite {
    std::uint32_t offset = 0;
    std::span<const std::uint8_t> expected_bytes;
    std::span<const std::uint8_t> displacement_positions;
};

// A script thread of the title, and where the title's per-thread data (its
// TLS block) names the one running now.
struct ScriptThreadLayout {
    std::uint32_t tls_current_thread = 0;  // in the title's TLS block
    std::uint32_t size = 0;
    std::uint32_t id = 0;     // u32
    std::uint32_t state = 0;  // u32
    std::uint32_t free_state = 0;  // the state of an unused entry
    std::uint32_t name_hash = 0;   // u32
    std::uint32_t program = 0;     // pointer
};

struct ScriptThreadTable {
    std::uint32_t threads = 0;  // offset of the array of script threads
    std::uint32_t capacity = 0;
};

struct GameModeTable {
    std::uint32_t owner = 0;  // offset of the pointer to the owner
    std::uint32_t count = 0;
    std::uint32_t modes = 0;
    std::uint32_t current = 0;
    std::uint32_t mode_size = 0;
    std::uint32_t mode_name_hash = 0;
    std::uint32_t mode_content_count = 0;
    std::uint32_t mode_content = 0;
    std::uint32_t content_entry_size = 0;
    std::uint32_t content_key = 0;
};

struct NativeCallLayout {
    std::uint32_t result = 0;
    std::uint32_t argument_count = 0;
    std::uint32_t arguments = 0;
};

struct TitleBuildRecord {
    std::string_view title;
    std::string_view blake3;  // 64 hexadecimal characters
    std::string_view natives_file_id;
    TitleCodeSite script_update;
    TitleCodeSite script_start;
    TitleCodeSite content_lookup;
    std::uint32_t harmless_fault = 0;
    // ScriptThread* (const ScriptThread* previous): the running thread after
    // previous (the first for null), null after the last.
    std::uint32_t thread_iterator = 0;
    // bool (ScriptThread*, u32 type, u32 id): removes an object from the
    // thread's pool.
    std::uint32_t pool_remove = 0;
    ScriptThreadLayout script_thread;
    ScriptThreadTable thread_table;
    GameModeTable mode_table;
    NativeCallLayout native_call;
};

std::span<const TitleBuildRecord> known_title_builds();

// The record whose digest equals this one, ignoring ASCII case.
const TitleBuildRecord* find_title_build(std::string_view blake3_hex,
                                         std::span<const TitleBuildRecord> records = known_title_builds());

}  // namespace zelk::host
