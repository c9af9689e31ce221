#include "runtime/world/natives.h"

#include "host/title_check.h"
#include "runtime/guard/fault_guard.h"
#include "runtime/guard/thread_slot.h"
#include "runtime/mods/command_answers.h"
#include "runtime/mods/mod_registry.h"
#include "runtime/mods/tick_state.h"
#include "runtime/world/script_threads.h"
#include "zelk/host_log/host_log.h"

#include <fmt/format.h>

#include <atomic>
#include <cstring>
#include <new>

namespace zelk::host::world {
namespace {

constexpr std::string_view mods_target = "zelk_host::mods";
// The native call context the title's handlers read (result, count and
// arguments at the record's offsets) fits in this.
constexpr std::size_t native_context_size = 64;

std::atomic<const NativeTable*> table{nullptr};
// Never freed: ticks may call natives while the process ends.
NativeBlocking* const blocking = new NativeBlocking;

// Filled field by field on every call, nothing zeroed that is not read:
// what a call spends before it reaches the handler is most of its cost.
struct GuardedNative {
    // In:
    std::uintptr_t handler;
    const TitleWorld* world;
    alignas(16) std::byte context[native_context_size];
    // Out, written before the handler runs, so that they hold after a fault:
    bool no_script_thread;
    std::uintptr_t* current_thread_slot;
    std::uintptr_t previous_thread;
};

// In the guard: the title's TLS names a script thread of its as the one
// running while the handler runs, as the title's own scripts call natives.
void run_native(void* given) {
    auto& call = *static_cast<GuardedNative*>(given);
    const auto thread = first_script_thread(*call.world);
    if (!thread) {
        call.no_script_thread = true;
        return;
    }
    call.current_thread_slot = current_script_thread_slot(*call.world);
    call.previous_thread = *call.current_thread_slot;
    *call.current_thread_slot = *thread;
    reinterpret_cast<void (*)(void*)>(call.handler)(call.context);
    *call.current_thread_slot = call.previous_thread;
    call.current_thread_slot = nullptr;
}

template <typename Value>
void put(std::byte* context, std::uint32_t offset, Value value) {
    std::memcpy(context + offset, &value, sizeof value);
}

// Looked up only for a line of the log: invoke must stay cheap.
std::string caller_or_current(std::string_view caller) {
    if (!caller.empty()) return std::string(caller);
    if (const auto id = mods::current_mod())
        if (auto name = mods::mod_registry().name_of(*id)) return *name;
    return "none";
}

}  // namespace

std::expected<std::size_t, std::string> prepare_natives(const std::filesystem::path& title_file,
                                                        std::uintptr_t image_base) {
    const auto bytes = host::read_title_file(title_file);
    if (!bytes) return std::unexpected(bytes.error());
    const auto stubs = find_native_stubs(*bytes);
    if (!stubs) return std::unexpected(stubs.error());
    use_native_table(NativeTable(*stubs, image_base));
    return table.load()->size();
}

void use_native_table(NativeTable made) {
    // Never freed: ticks may call natives while the process ends.
    table.store(new NativeTable(std::move(made)), std::memory_order_release);
}

const NativeTable* native_table() { return table.load(std::memory_order_acquire); }

NativeBlocking& native_blocking() { return *blocking; }

bool has_native(std::uint64_t hash) {
    const auto* natives = native_table();
    return natives != nullptr && natives->contains(hash);
}

namespace {

// A native blocked earlier: refused, logged once per native.
[[gnu::noinline]] NativeCallFailure refusal_of_blocked(std::uint64_t hash, std::string_view caller) {
    const std::string refusal = fmt::format("{} faulted earlier in this run; not called again", mods::native_label(hash));
    // Once per native: a mod may ask every tick.
    if (blocking->first_refusal(hash))
        host_log::warn(mods_target, fmt::format("mods: {} (mod {})", refusal, caller_or_current(caller)));
    return {refusal, std::nullopt};
}

// Step 5: the fault logged, and the native blocked unless it was a harmless one.
[[gnu::noinline]] NativeCallFailure failure_of_fault(std::uint64_t hash, const guard::Fault& fault, std::string_view caller,
                                                     const TitleWorld& world) {
    const auto description = guard::describe_fault(fault, world.image_base);
    const bool harmless = fault.address == world.image_base + world.record->harmless_fault;
    const auto verdict = blocking->fault(hash, harmless);
    const std::string what =
        verdict.blocked
            ? fmt::format("{} faulted: {}; blocked for the rest of this run", mods::native_label(hash), description)
            : fmt::format("{} faulted: {}; a known harmless fault ({} of {} allowed this run), not blocked",
                          mods::native_label(hash), description, verdict.harmless_number, harmless_faults_allowed);
    host_log::warn(mods_target, fmt::format("mods: {} (mod {})", what, caller_or_current(caller)));
    return {what, description};
}

// The slots of one native call: the arguments (those not given read 0: a
// native may read all there can be) and the results. Each thread that calls
// natives keeps one set, zero but for what a call writes and clears again,
// so a call does not fill them whole; a call made while they are in use (a
// native that started a script whose start a mod answered with a native)
// takes a set of its own.
struct NativeSlots {
    alignas(32) std::uint64_t arguments[most_native_arguments] = {};
    alignas(32) std::uint64_t results[2 * native_result_slots] = {};
    bool in_use = false;
};

ThreadSlot thread_native_slots;

// Null only when there was no memory for them.
NativeSlots* this_threads_slots() {
    auto* slots = static_cast<NativeSlots*>(thread_native_slots.get());
    if (slots == nullptr) [[unlikely]] {
        // Kept for the thread's life and the process's: few threads call natives.
        slots = new (std::nothrow) NativeSlots;
        thread_native_slots.set(slots);
    }
    return slots;
}

// Slot by slot, each through a register: a wider copy (which the compiler
// would make of a plain loop) waits for the native's narrower stores to
// land, and a call to the C library costs more than the copy.
inline void copy_slots(std::uint64_t* to, const std::uint64_t* from, std::uint32_t count) {
    for (std::uint32_t slot = 0; slot < count; ++slot) {
        std::uint64_t value = from[slot];
        asm("" : "+r"(value));
        to[slot] = value;
    }
}

inline void zero_slots(std::uint64_t* slots, std::uint32_t count) {
    for (std::uint32_t slot = 0; slot < count; ++slot) {
        std::uint64_t zero = 0;
        asm("" : "+r"(zero));
        slots[slot] = zero;
    }
}

using SlotPair = std::uint64_t __attribute__((vector_size(16)));

// The result slots, in whole pairs: nothing reads them wider than written.
inline void zero_result_slots(std::uint64_t* slots) {
    auto* pairs = reinterpret_cast<SlotPair*>(slots);
    for (std::size_t pair = 0; pair < native_result_slots; ++pair) pairs[pair] = SlotPair{0, 0};
}

enum class CallOutcome { called, blocked, no_script_thread, faulted };

// Steps 2 to 4 of a call, for a native the table holds, on the game
// thread; the four result slots when it was called (into `result`, when
// given), the fault when it faulted.
CallOutcome run_in_slots(NativeSlots* slots, const NativeEntry& entry, const std::uint64_t* arguments,
                         std::uint32_t count, const TitleWorld& world, std::uint64_t* result, guard::Fault& fault) {
    slots->in_use = true;
    copy_slots(slots->arguments, arguments, count);
    GuardedNative call;
    call.handler = entry.handler;
    call.world = &world;
    call.no_script_thread = false;
    call.current_thread_slot = nullptr;
    call.previous_thread = 0;
    std::memset(call.context, 0, sizeof call.context);
    const auto& layout = world.record->native_call;
    put(call.context, layout.result, static_cast<std::uint64_t*>(slots->results));
    put(call.context, layout.argument_count, count);
    put(call.context, layout.arguments, static_cast<const std::uint64_t*>(slots->arguments));

    const auto ran = guard::guarded_call(run_native, &call);
    CallOutcome outcome = CallOutcome::called;
    if (!ran) {
        // The handler faulted while the title's TLS named our thread: put it back.
        if (call.current_thread_slot != nullptr) *call.current_thread_slot = call.previous_thread;
        fault = ran.error();
        outcome = CallOutcome::faulted;
    } else if (call.no_script_thread) {
        outcome = CallOutcome::no_script_thread;
    } else if (result != nullptr) {
        copy_slots(result, slots->results, native_result_slots);
    }
    // Zero again for the next call.
    zero_slots(slots->arguments, count);
    zero_result_slots(slots->results);
    slots->in_use = false;
    return outcome;
}

// A call while this thread's slots are in use, in slots of its own.
[[gnu::noinline]] CallOutcome run_nested(const NativeEntry& entry, const std::uint64_t* arguments, std::uint32_t count,
                                         const TitleWorld& world, std::uint64_t* result, guard::Fault& fault) {
    NativeSlots own;
    return run_in_slots(&own, entry, arguments, count, world, result, fault);
}

CallOutcome run_entry(const NativeEntry& entry, const std::uint64_t* arguments, std::uint32_t count,
                      const TitleWorld& world, std::uint64_t* result, guard::Fault& fault) {
    if (blocking->blocked(entry.hash)) return CallOutcome::blocked;
    NativeSlots* slots = this_threads_slots();
    if (slots == nullptr || slots->in_use) return run_nested(entry, arguments, count, world, result, fault);
    return run_in_slots(slots, entry, arguments, count, world, result, fault);
}

// What invoke logs of a call that was refused or faulted.
[[gnu::noinline, gnu::cold]] void log_failure(CallOutcome outcome, std::uint64_t hash, const guard::Fault& fault,
                                              const TitleWorld& world) noexcept {
    try {
        if (outcome == CallOutcome::blocked) refusal_of_blocked(hash, {});
        if (outcome == CallOutcome::faulted) failure_of_fault(hash, fault, {}, world);
    } catch (...) {
        // Out of memory for the line: the call is refused all the same.
    }
}

std::expected<NativeResult, NativeCallFailure> call_entry(const NativeEntry& entry, std::span<const std::uint64_t> arguments,
                                                          std::string_view caller, const TitleWorld& world) {
    NativeResult result;
    guard::Fault fault;
    switch (run_entry(entry, arguments.data(), static_cast<std::uint32_t>(arguments.size()), world, result.data(), fault)) {
    case CallOutcome::called: return result;
    case CallOutcome::blocked: return std::unexpected(refusal_of_blocked(entry.hash, caller));
    case CallOutcome::no_script_thread:
        return std::unexpected(NativeCallFailure{"no script thread of the title to run it in", std::nullopt});
    case CallOutcome::faulted: break;
    }
    return std::unexpected(failure_of_fault(entry.hash, fault, caller, world));
}

}  // namespace

std::expected<NativeResult, NativeCallFailure> call_native(std::uint64_t hash, std::span<const std::uint64_t> arguments,
                                                           std::string_view caller) {
    const auto refused = [](std::string text) { return std::unexpected(NativeCallFailure{std::move(text), std::nullopt}); };
    const auto* natives = native_table();
    const TitleWorld* world = known_title_world();
    if (natives == nullptr || world == nullptr || world->record == nullptr) return refused("no runtime");
    if (!mods::on_game_thread()) return refused("not on the game thread");
    if (arguments.size() > most_native_arguments)
        return refused(fmt::format("{} slots; a native takes at most {}", arguments.size(), most_native_arguments));
    const NativeEntry* entry = natives->find(hash);
    if (entry == nullptr) return refused(mods::no_stub_text(hash));
    return call_entry(*entry, arguments, caller, *world);
}

std::uint64_t invoke_native(std::uint64_t hash, const std::uint64_t* arguments, std::uint32_t count,
                            std::uint64_t* result) noexcept {
    // Refused before anything else: a call from a mod's own thread costs nothing.
    if (count > most_native_arguments || (arguments == nullptr && count != 0) || !mods::on_game_thread()) return 0;
    const auto* natives = native_table();
    const TitleWorld* world = known_title_world();
    if (natives == nullptr || world == nullptr || world->record == nullptr) return 0;
    const NativeEntry* entry = natives->find(hash);
    if (entry == nullptr) return 0;
    guard::Fault fault;
    const CallOutcome outcome = run_entry(*entry, arguments, count, *world, result, fault);
    if (outcome == CallOutcome::called) [[likely]]
        return 1;
    log_failure(outcome, hash, fault, *world);
    return 0;
}

}  // namespace zelk::host::world
