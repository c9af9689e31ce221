#include "runtime/world/natives.h"

#include "host/title_check.h"
#include "runtime/guard/fault_guard.h"
#include "runtime/mods/command_answers.h"
#include "runtime/mods/mod_registry.h"
#include "runtime/mods/tick_state.h"
#include "runtime/world/script_threads.h"
#include "zelk/host_log/host_log.h"

#include <fmt/format.h>

#include <atomic>
#include <cstring>

namespace zelk::host::world {
namespace {

constexpr std::string_view mods_target = "zelk_host::mods";
// The native call context the title's handlers read (result, count and
// arguments at the record's offsets) fits in this.
constexpr std::size_t native_context_size = 64;

std::atomic<const NativeTable*> table{nullptr};

struct GuardedNative {
    // In:
    std::uintptr_t handler = 0;
    const TitleWorld* world = nullptr;
    alignas(16) std::byte context[native_context_size] = {};
    // Out, written before the handler runs, so that they hold after a fault:
    bool no_script_thread = false;
    std::uintptr_t* current_thread_slot = nullptr;
    std::uintptr_t previous_thread = 0;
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

NativeBlocking& native_blocking() {
    static auto* const blocking = new NativeBlocking;
    return *blocking;
}

bool has_native(std::uint64_t hash) {
    const auto* natives = native_table();
    return natives != nullptr && natives->contains(hash);
}

std::expected<NativeResult, NativeCallFailure> call_native(std::uint64_t hash, std::span<const std::uint64_t> arguments,
                                                           std::string_view caller) {
    const auto refused = [](std::string text) { return std::unexpected(NativeCallFailure{std::move(text), std::nullopt}); };
    const auto* natives = native_table();
    const auto world = title_world();
    if (natives == nullptr || !world || world->record == nullptr) return refused("no runtime");
    if (!mods::on_game_thread()) return refused("not on the game thread");
    if (arguments.size() > most_native_arguments)
        return refused(fmt::format("{} slots; a native takes at most {}", arguments.size(), most_native_arguments));
    const auto handler = natives->handler(hash);
    if (!handler) return refused(mods::no_stub_text(hash));

    auto& blocking = native_blocking();
    if (blocking.blocked(hash)) {
        const std::string refusal = fmt::format("{} faulted earlier in this run; not called again", mods::native_label(hash));
        // Once per native: a mod may ask every tick.
        if (blocking.first_refusal(hash))
            host_log::warn(mods_target, fmt::format("mods: {} (mod {})", refusal, caller_or_current(caller)));
        return refused(refusal);
    }

    std::array<std::uint64_t, most_native_arguments> argument_slots{};
    std::copy(arguments.begin(), arguments.end(), argument_slots.begin());
    std::array<std::uint64_t, 2 * native_result_slots> result_slots{};
    GuardedNative call;
    call.handler = *handler;
    call.world = &*world;
    const auto& layout = world->record->native_call;
    put(call.context, layout.result, result_slots.data());
    put(call.context, layout.argument_count, static_cast<std::uint32_t>(arguments.size()));
    put(call.context, layout.arguments, static_cast<const std::uint64_t*>(argument_slots.data()));

    const auto ran = guard::guarded_call(run_native, &call);
    if (ran) {
        if (call.no_script_thread) return refused("no script thread of the title to run it in");
        NativeResult result{};
        std::copy_n(result_slots.begin(), native_result_slots, result.begin());
        return result;
    }
    // The handler faulted while the title's TLS named our thread: put it back.
    if (call.current_thread_slot != nullptr) *call.current_thread_slot = call.previous_thread;
    const auto description = guard::describe_fault(ran.error(), world->image_base);
    const bool harmless = ran.error().address == world->image_base + world->record->harmless_fault;
    const auto verdict = blocking.fault(hash, harmless);
    const std::string what =
        verdict.blocked
            ? fmt::format("{} faulted: {}; blocked for the rest of this run", mods::native_label(hash), description)
            : fmt::format("{} faulted: {}; a known harmless fault ({} of {} allowed this run), not blocked",
                          mods::native_label(hash), description, verdict.harmless_number, harmless_faults_allowed);
    host_log::warn(mods_target, fmt::format("mods: {} (mod {})", what, caller_or_current(caller)));
    return std::unexpected(NativeCallFailure{what, description});
}

std::uint64_t invoke_native(std::uint64_t hash, const std::uint64_t* arguments, std::uint32_t count,
                            std::uint64_t* result) {
    // Refused before anything else: a call from a mod's own thread costs nothing.
    if (count > most_native_arguments || (arguments == nullptr && count != 0) || !mods::on_game_thread() ||
        !has_native(hash)) {
        return 0;
    }
    const auto called = call_native(hash, std::span(arguments, count), {});
    if (!called) return 0;
    if (result != nullptr) std::memcpy(result, called->data(), sizeof(NativeResult));
    return 1;
}

}  // namespace zelk::host::world
