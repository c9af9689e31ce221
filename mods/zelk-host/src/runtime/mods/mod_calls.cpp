#include "runtime/mods/mod_calls.h"

#include "runtime/guard/fault_guard.h"
#include "runtime/guard/thread_slot.h"
#include "runtime/mods/api_table.h"
#include "runtime/mods/bare_content.h"
#include "runtime/mods/code_place.h"
#include "vesk/gpu/overlay_content.h"
#include "vesk/gpu/typed_text.h"
#include "vesk/hle/input_snapshot.h"
#include "zelk/host_log/host_log.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/path_text.h"

#include <windows.h>

#include <fmt/format.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>
#include <utility>

namespace zelk::host::mods {
namespace {

constexpr std::string_view mods_target = "zelk_host::mods";
constexpr auto stopped_notice_time = std::chrono::seconds(10);

ThreadSlot reply_lines;

// Off only for mod authors who want their debugger to see the fault.
std::atomic<bool> guard_on{true};

class ReplyScope {
public:
    explicit ReplyScope(std::vector<std::string>& lines) : previous_(reply_lines.get()) { reply_lines.set(&lines); }
    ~ReplyScope() { reply_lines.set(previous_); }
    ReplyScope(const ReplyScope&) = delete;
    ReplyScope& operator=(const ReplyScope&) = delete;

private:
    void* previous_;
};

std::string_view callback_name(ModCallKind kind) {
    switch (kind) {
    case ModCallKind::entry: return "larp_mod_main";
    case ModCallKind::tick: return "tick callback";
    case ModCallKind::command: return "command callback";
    case ModCallKind::script_start: return "script-start callback";
    case ModCallKind::unload: return "unload callback";
    }
    return "callback";
}

// The first C++ exception a callback threw, caught where it left the mod:
// its text is copied while the guarded call runs (the mod's what() may
// itself fault), and logged once the call is over.
class Thrown {
public:
    template <typename Body>
    void catching(Body&& body) {
        try {
            body();
        } catch (const std::exception& error) {
            note(error.what());
        } catch (...) {
            note(nullptr);
        }
    }
    bool any() const { return any_; }
    std::string text() const { return any_with_text_ ? std::string(text_) : "an exception that is no std::exception"; }

private:
    void note(const char* what) {
        if (any_) return;
        any_ = true;
        if (what == nullptr) return;
        any_with_text_ = true;
        std::strncpy(text_, what, sizeof text_ - 1);
        text_[sizeof text_ - 1] = '\0';
    }

    bool any_ = false;
    bool any_with_text_ = false;
    // Written only by a throw: a call that throws nothing fills nothing.
    char text_[512];
};

// Once per mod and kind of callback: a mod that throws on every tick is
// logged once, not 60 times a second.
void log_thrown_once(std::uint32_t mod_id, std::string_view name, ModCallKind kind, const Thrown& thrown) {
    static auto* const lock = new std::mutex;
    static auto* const logged = new std::set<std::pair<std::uint32_t, ModCallKind>>;
    {
        std::lock_guard guard(*lock);
        if (!logged->insert({mod_id, kind}).second) return;
    }
    host_log::error(mods_target, fmt::format("mods: {} threw from its {}: {}", name, callback_name(kind), thrown.text()));
}

// An address as module+offset; inside the DLL of a mod whose record is
// already out of the registry (its entry faulted, it is being unloaded),
// named by that mod's file as well.
std::string place_of(std::uintptr_t address, const ModRecord* leaving) {
    if (leaving != nullptr && leaving->module.get() != nullptr && leaving->source_path.has_filename()) {
        HMODULE module = nullptr;
        if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<const wchar_t*>(address), &module) &&
            module == leaving->module.get()) {
            return fmt::format("{}+{:#x}", text::utf8_of_path(leaving->source_path.filename()),
                               address - reinterpret_cast<std::uintptr_t>(module));
        }
    }
    return code_place(address);
}

// "{} ({:#x}) at {}" with the place as module+offset, and where in the
// mod's own DLL it was raised from when it came from outside it.
std::string fault_text(const guard::Fault& fault, const ModRecord* leaving = nullptr) {
    std::string text = guard::describe_fault_at(fault.code, place_of(fault.address, leaving));
    if (fault.from != 0) text += fmt::format(" from {}", place_of(fault.from, leaving));
    return text;
}

// What a mod showed goes with it, and a notice says what became of it.
void clear_what_it_showed(std::uint32_t mod_id, const std::string& name, std::string_view what) {
    clear_panels_set_by(mod_id);
    auto& overlay = vesk::gpu::overlay_content();
    overlay.drop_notices_of(name);
    overlay.add_notice({fmt::format("{} (see the host log)", what), name,
                        std::chrono::steady_clock::now() + stopped_notice_time});
}

void let_go_of(bool capture_input, bool want_text, bool bare_content) {
    if (capture_input) vesk::hle::input_holders().remove();
    if (want_text) vesk::gpu::typed_text().remove_wanter();
    if (bare_content) update_bare_content();
}

// A fault in a callback of a mod that is still in the registry; why it is
// stopped ("its {callback} faulted: {fault}").
std::string stop_mod(std::uint32_t mod_id, ModCallKind kind, const guard::Fault& fault) {
    std::string reason = fmt::format("its {} faulted: {}", callback_name(kind), fault_text(fault));
    const auto stopped = mod_registry().stop(mod_id, reason);
    if (!stopped) return reason;
    let_go_of(stopped->capture_input, stopped->want_text, stopped->bare_content);
    host_log::error(mods_target, fmt::format("mods: {} stopped: {}", stopped->name, reason));
    clear_what_it_showed(mod_id, stopped->name, "stopped: its " + std::string(callback_name(kind)) + " faulted");
    return reason;
}

// Runs the work as a call into the mod's DLL: guarded, unless the guard
// was switched off.
template <typename Work>
std::expected<void, guard::Fault> into_mod(const void* module, Work&& work) {
    if (!guard_on.load(std::memory_order_relaxed)) {
        work();
        return {};
    }
    return guard::guarded_mod(module, std::forward<Work>(work));
}

template <typename Callback>
using CallbackList = std::vector<ModCallback<Callback>>;

// Calls the callbacks of one mod from `first` (those after it up to the
// next mod's), each caught on its own, in one guarded call: a fault stops
// the mod, and its callbacks after the faulting one are not called.
template <typename Callback, typename Call>
typename CallbackList<Callback>::const_iterator call_one_mod(typename CallbackList<Callback>::const_iterator first,
                                                              typename CallbackList<Callback>::const_iterator end,
                                                              ModCallKind kind, Call&& call) {
    auto last = first;
    while (last != end && last->mod_id == first->mod_id) ++last;
    Thrown thrown;
    {
        CurrentModScope current(first->mod_id);
        const auto ran = into_mod(first->module, [&] {
            for (auto callback = first; callback != last; ++callback) thrown.catching([&] { call(*callback); });
        });
        if (!ran) stop_mod(first->mod_id, kind, ran.error());
    }
    if (thrown.any()) log_thrown_once(first->mod_id, mod_registry().name_of(first->mod_id).value_or("mod"), kind, thrown);
    return last;
}

const void* module_of(std::uint32_t mod_id) {
    const void* module = nullptr;
    mod_registry().change(mod_id, [&](const ModRecord& record) { module = record.module.get(); });
    return module;
}

std::vector<ModModule>& kept_modules() {
    // Never freed: a stopped mod's code may run until the process ends.
    static auto* const kept = new std::vector<ModModule>;
    return *kept;
}

}  // namespace

void configure_mod_calls() {
    const auto setting = platform::environment_variable(L"LARP_MODS_GUARD");
    const bool on = !setting || *setting != L"0";
    guard_on.store(on);
    if (!on) {
        host_log::warn(mods_target,
                       "mods: LARP_MODS_GUARD=0: mods run unguarded; a fault in one of them ends the game");
    }
}

bool call_mod_main(std::uint32_t mod_id, LarpModMain entry, const LarpModApi* api) {
    Thrown thrown;
    std::expected<void, guard::Fault> ran;
    {
        CurrentModScope current(mod_id);
        ran = into_mod(module_of(mod_id), [&] { thrown.catching([&] { entry(api); }); });
    }
    if (thrown.any())
        log_thrown_once(mod_id, mod_registry().name_of(mod_id).value_or("mod"), ModCallKind::entry, thrown);
    if (ran) return true;
    // Not kept: what it registered goes, what it held is let go, and its
    // DLL stays, for a thread it started may still run its code.
    auto record = mod_registry().remove(mod_id);
    if (!record) return false;
    let_go_of(record->capture_input, record->want_text, record->bare_content);
    const std::string reason = fmt::format("its larp_mod_main faulted: {}", fault_text(ran.error(), &*record));
    host_log::error(mods_target, fmt::format("mods: {} not loaded: {}", record->name, reason));
    clear_what_it_showed(mod_id, record->name, "not loaded: its larp_mod_main faulted");
    keep_loaded(std::move(record->module));
    return false;
}

void run_tick_callbacks() {
    const auto ticks = mod_registry().tick_callbacks();
    for (auto next = ticks->begin(); next != ticks->end();) {
        next = call_one_mod<LarpTickCallback>(next, ticks->end(), ModCallKind::tick,
                                              [](const ModCallback<LarpTickCallback>& tick) { tick.callback(tick.context); });
    }
}

std::optional<ModCommandResult> run_mod_command(std::string_view word, std::string_view arguments) {
    const auto command = mod_registry().command(word);
    if (!command) return std::nullopt;
    ModCommandResult result;
    if (command->stopped) {
        result.failure = fmt::format("mod {} is stopped: {}", command->mod_name, *command->stopped);
        return result;
    }
    const std::string arguments_text(arguments);
    const auto& call = command->call;
    Thrown thrown;
    std::expected<void, guard::Fault> ran;
    {
        ReplyScope replies(result.lines);
        CurrentModScope current(call.mod_id);
        ran = into_mod(call.module, [&] { thrown.catching([&] { call.callback(arguments_text.c_str(), call.context); }); });
    }
    if (!ran) {
        result.failure = fmt::format("mod {} stopped: {}", command->mod_name,
                                     stop_mod(call.mod_id, ModCallKind::command, ran.error()));
    } else if (thrown.any()) {
        log_thrown_once(call.mod_id, command->mod_name, ModCallKind::command, thrown);
        result.failure = fmt::format("{} threw from its command callback: {}", command->mod_name, thrown.text());
    }
    return result;
}

bool run_script_start_callbacks(std::uint32_t script_hash) {
    bool all_agree = true;
    const auto starts = mod_registry().script_start_callbacks();
    for (auto next = starts.begin(); next != starts.end();) {
        next = call_one_mod<LarpScriptStartCallback>(
            next, starts.end(), ModCallKind::script_start, [&](const ModCallback<LarpScriptStartCallback>& start) {
                if (!start.callback(script_hash, start.context)) all_agree = false;
            });
    }
    return all_agree;
}

bool run_unload_callbacks(const ModRecord& record) {
    if (record.stopped) return false;
    Thrown thrown;
    std::expected<void, guard::Fault> ran;
    {
        CurrentModScope current(record.id);
        ran = into_mod(record.module.get(), [&] {
            for (const auto& unload : record.unloads) thrown.catching([&] { unload.callback(unload.context); });
        });
    }
    if (thrown.any()) log_thrown_once(record.id, record.name, ModCallKind::unload, thrown);
    if (ran) return true;
    host_log::error(mods_target,
                    fmt::format("mods: {} stopped: its unload callback faulted: {}", record.name,
                                fault_text(ran.error(), &record)));
    clear_what_it_showed(record.id, record.name, "stopped: its unload callback faulted");
    return false;
}

void keep_loaded(ModModule module) {
    static auto* const lock = new std::mutex;
    std::lock_guard guard(*lock);
    kept_modules().push_back(std::move(module));
}

std::vector<std::string>* command_reply_lines() { return static_cast<std::vector<std::string>*>(reply_lines.get()); }

}  // namespace zelk::host::mods
