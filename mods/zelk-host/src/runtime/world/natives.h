// Calling the title's natives by hash, for mods (invoke) and for the
// console: the table from the title's stubs, the script thread context a
// native runs in, the fault guard around it and the blocking rules.
#pragma once

#include "runtime/world/native_table.h"
#include "runtime/world/title_world.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelk::host::world {

// Start step 3: finds the stubs in the title's file and makes the table;
// the number of natives, or why there is none ("not a PE file it knows",
// "no exception table", "no stub found", or the system's text).
std::expected<std::size_t, std::string> prepare_natives(const std::filesystem::path& title_file,
                                                        std::uintptr_t image_base);
// The table made from stubs found elsewhere (a benchmark's own).
void use_native_table(NativeTable table);

// Null until the table is made; read-only afterwards.
const NativeTable* native_table();
NativeBlocking& native_blocking();

// Whether the table holds the hash; false while there is none.
bool has_native(std::uint64_t hash);

using NativeResult = std::array<std::uint64_t, native_result_slots>;

struct NativeCallFailure {
    std::string text;                  // why it was refused, or what the fault did
    std::optional<std::string> fault;  // the fault's description, when it faulted
};

// One call as invoke makes it, on the game thread during a tick: the four
// result slots, or why not. A fault is logged for `caller` (the current mod
// when empty) and blocks the native unless it was one of the harmless ones.
std::expected<NativeResult, NativeCallFailure> call_native(std::uint64_t hash, std::span<const std::uint64_t> arguments,
                                                           std::string_view caller);

// The mod API's invoke itself (the table's entry, as every call counts):
// 1 with the result slots, 0 when refused or faulted. Nothing escapes it.
std::uint64_t invoke_native(std::uint64_t hash, const std::uint64_t* arguments, std::uint32_t count,
                            std::uint64_t* result) noexcept;

}  // namespace zelk::host::world
