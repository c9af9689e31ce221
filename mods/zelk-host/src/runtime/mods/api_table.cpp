/*
 * Implements the functions a mod calls through the LarpModApi table. Most entries run their body
 * inside guarded, which turns an exception into a fallback value or into nothing. Entries that act
 * for a mod find it with current_mod(), so they depend on the host having marked one as current;
 * others, such as the key queries, answer any caller. A mod's callbacks and switches live in its
 * ModRecord and are reached through mod_registry().change(), while panel_setters remembers who
 * owns each panel, so that clear_panels_set_by can empty a stopped mod's panels.
 */
#include "runtime/mods/api_table.h"

#include "runtime/mods/bare_content.h"
#include "runtime/mods/command_names.h"
#include "runtime/mods/mod_calls.h"
#include "runtime/mods/mod_registry.h"
#include "runtime/mods/panel_rules.h"
#include "runtime/mods/tick_state.h"
#include "runtime/world/natives.h"
#include "vesk/gpu/overlay_content.h"
#include "vesk/gpu/typed_text.h"
#include "vesk/hle/input_snapshot.h"
#include "zelk/host_log/host_log.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace zelk::host::mods {
namespace {

constexpr std::string_view mods_target = "zelk_host::mods";
constexpr std::string_view mod_target = "mod";
// Longest text read from a mod for the log, a reply or a notice.
constexpr std::size_t longest_mod_text = 4096;

// Entries are called from other modules: nothing may escape them, not even
// an allocation failure.
template <typename Result, typename Body>
Result guarded(Result fallback, Body&& body) noexcept {
    // What the body did before it threw stays done; only the rest is skipped and the caller gets
    // the fallback.
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

template <typename Body>
void guarded(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

std::string text_of(const char* text) { return mod_text(text, longest_mod_text); }

// Who set each panel last: the mod's id plus one, 0 when no mod was current.
std::atomic<std::uint64_t> panel_setters[vesk::gpu::panel_count] = {};

// The plus one keeps mod 0 (stored as 1) apart from no mod (0). Widening to 64 bits first keeps
// the largest 32-bit id from wrapping round to 0.
std::uint64_t setter_value(std::optional<std::uint32_t> id) { return id ? std::uint64_t{*id} + 1 : 0; }

// The current mod, or the "called outside" warning for this entry.
std::optional<std::uint32_t> current_mod_for(std::string_view entry) {
    const auto id = current_mod();
    if (!id) {
        host_log::warn(mods_target,
                       fmt::format("mods: {} called outside a mod's larp_mod_main or callbacks; ignored", entry));
    }
    return id;
}

// The member pointer picks the list of the ModRecord that the callback joins. Nothing looks for
// duplicates, so registering the same callback twice leaves two entries.
template <typename Callback, typename Member>
void register_callback(std::string_view entry, Callback callback, void* context, Member list) {
    const auto id = current_mod_for(entry);
    // A null callback would end the game at the next call.
    if (!id || callback == nullptr) return;
    mod_registry().change(*id, [&](ModRecord& record) { (record.*list).push_back({callback, context}); });
}

// Sets one of the current mod's switches; true when it changed.
bool switch_flag(std::uint32_t id, bool ModRecord::*flag, bool on) {
    // The old value is compared and the new one written within one change() call. Callers that
    // keep a shared count rely on the result: a repeated call with the same value gives false and
    // must not count again.
    bool changed = false;
    mod_registry().change(id, [&](ModRecord& record) {
        changed = record.*flag != on;
        record.*flag = on;
    });
    return changed;
}

void api_log(const char* tag, const char* text) {
    guarded([&] { host_log::info(mod_target, fmt::format("[{}] {}", text_of(tag), text_of(text))); });
}

void api_on_tick(LarpTickCallback callback, void* context) {
    guarded([&] { register_callback("on_tick", callback, context, &ModRecord::ticks); });
}

bool api_key_pressed(uint32_t key) {
    // The bound is tested first, so a key of 256 or more gives false without reading a snapshot.
    return guarded(false, [&] { return key < 256 && vesk::hle::input_snapshots().current().keys_went_down.test(key); });
}

bool api_key_down(uint32_t key) {
    return guarded(false, [&] { return key < 256 && vesk::hle::input_snapshots().current().keys_down.test(key); });
}

bool api_has_native(uint64_t hash) {
    return guarded(false, [&] { return world::has_native(hash); });
}

uint64_t api_tick_count() { return ticks_begun(); }

void api_on_command(const char* name, LarpCommandCallback callback, void* context) {
    guarded([&] {
        const auto id = current_mod_for("on_command");
        // The mod is looked up before the callback is tested, so a call from outside a mod is
        // logged even when its callback is null.
        if (!id || callback == nullptr) return;
        const std::string given = text_of(name);
        const auto accepted = accepted_command_name(given);
        if (!accepted) {
            host_log::warn(mods_target,
                           fmt::format("mods: command name `{}` not taken (empty, spaced, or larp's own)", given));
            return;
        }
        mod_registry().change(*id, [&](ModRecord& record) { record.commands.push_back({*accepted, callback, context}); });
    });
}

void api_reply(const char* text) {
    guarded([&] {
        // Without a list of reply lines to add to, the text goes to the log instead of being lost.
        if (auto* lines = command_reply_lines()) lines->push_back(text_of(text));
        else host_log::info(mod_target, fmt::format("reply outside a command: {}", text_of(text)));
    });
}

bool api_set_panel(uint32_t panel, uint16_t columns, const LarpPanelRow* rows, uint32_t count) {
    return guarded(false, [&] {
        auto checked = panel_from_rows(panel, columns, rows, count);
        // Refused rows return here, before anything is touched: the panel keeps its old content
        // and its old setter.
        if (!checked) return false;
        vesk::gpu::overlay_content().set_panel(panel, std::move(*checked));
        // With no current mod this stores 0, so the panel is not emptied when some mod stops.
        panel_setters[panel].store(setter_value(current_mod()));
        return true;
    });
}

void api_clear_panel(uint32_t panel) {
    guarded([&] {
        vesk::gpu::overlay_content().clear_panel(panel);
        // Forgets the setter, whichever mod it was, so that mod's stop does not clear the panel
        // again. The bound keeps the index inside panel_setters.
        if (panel < vesk::gpu::panel_count) panel_setters[panel].store(0);
    });
}

void api_notify(const char* text, uint32_t milliseconds) {
    guarded([&] {
        // Out-of-range times are moved to the nearest limit, not refused: 0 shows the notice for
        // LARP_NOTICE_MIN_MILLISECONDS.
        const auto shown = std::clamp(milliseconds, LARP_NOTICE_MIN_MILLISECONDS, LARP_NOTICE_MAX_MILLISECONDS);
        const auto id = current_mod();
        vesk::gpu::overlay_content().add_notice(
            {text_of(text), id ? mod_registry().name_of(*id).value_or("") : "",
             std::chrono::steady_clock::now() + std::chrono::milliseconds(shown)});
    });
}

void api_capture_input(bool on) {
    guarded([&] {
        const auto id = current_mod_for("capture_input");
        // Going on only when the flag changed makes each mod count as one holder at most: two
        // calls with true add one, and a single false takes it away.
        if (!id || !switch_flag(*id, &ModRecord::capture_input, on)) return;
        if (on) vesk::hle::input_holders().add();
        else vesk::hle::input_holders().remove();
    });
}

uint8_t api_pad_state(LarpPadState* out) {
    return guarded<uint8_t>(LARP_PAD_STATE_NO_SNAPSHOT, [&] {
        const auto snapshot = vesk::hle::input_snapshots().current();
        // A null `out` is allowed: the caller still gets the pad state as the return value.
        if (out != nullptr) {
            LarpPadState state{snapshot.pad_state,  snapshot.pad_buttons_down, snapshot.triggers[0],
                               snapshot.triggers[1], snapshot.sticks[0],        snapshot.sticks[1],
                               snapshot.sticks[2],   snapshot.sticks[3]};
            std::memcpy(out, &state, sizeof state);
        }
        return snapshot.pad_state;
    });
}

bool api_pad_pressed(uint32_t mask) {
    return guarded(false, [&] {
        const auto snapshot = vesk::hle::input_snapshots().current();
        // One button of the mask is enough: with mask 0x3, a press of 0x1 alone gives true. A mask
        // of 0 always gives false.
        return snapshot.pad_state != LARP_PAD_STATE_NO_SNAPSHOT && (snapshot.pad_buttons_went_down & mask) != 0;
    });
}

const char* api_data_dir() {
    // The result is never null: no current mod, no folder and an exception all give an empty
    // string.
    return guarded<const char*>("", [&]() -> const char* {
        const auto id = current_mod_for("data_dir");
        if (!id) return "";
        const char* folder = mod_registry().data_folder_of(*id);
        return folder ? folder : "";
    });
}

void api_on_unload(LarpUnloadCallback callback, void* context) {
    guarded([&] { register_callback("on_unload", callback, context, &ModRecord::unloads); });
}

double api_seconds() { return seconds_since_start(); }

void api_on_script_start(LarpScriptStartCallback callback, void* context) {
    guarded([&] { register_callback("on_script_start", callback, context, &ModRecord::script_starts); });
}

void api_bare_content(bool on) {
    guarded([&] {
        const auto id = current_mod_for("bare_content");
        if (!id) return;
        // The flag has to be in the registry first, because update_bare_content works the answer
        // out again from there. Switching it off here need not end the bare content, as another
        // mod may still ask for it.
        if (switch_flag(*id, &ModRecord::bare_content, on)) update_bare_content();
    });
}

void api_want_text(bool on) {
    guarded([&] {
        const auto id = current_mod_for("want_text");
        // As with capture_input, only a real change moves the count of wanters, so adds and
        // removes stay paired.
        if (!id || !switch_flag(*id, &ModRecord::want_text, on)) return;
        if (on) vesk::gpu::typed_text().add_wanter();
        else vesk::gpu::typed_text().remove_wanter();
    });
}

uint32_t api_typed(uint32_t* out, uint32_t capacity) {
    return guarded<uint32_t>(0, [&]() -> uint32_t {
        const auto id = current_mod_for("typed");
        if (!id) return 0;
        bool wants = false;
        // The record is only read here, but change() is the way to it. `wants` stays false unless
        // the mod has switched want_text on, and then no typed text is taken.
        mod_registry().change(*id, [&](ModRecord& record) { wants = record.want_text; });
        if (!wants) return 0;
        // A null `out` makes the capacity 0, whatever the mod passed, so nothing is written
        // through it.
        return vesk::gpu::typed_text().take({out, out ? capacity : 0u});
    });
}

// Filled by field name: a field moved in the header stops this compiling
// instead of handing a mod the wrong function.
constexpr LarpModApi table = {
    .size = LARP_MOD_API_SIZE,
    .version = LARP_MOD_API_VERSION,
    .log = api_log,
    .on_tick = api_on_tick,
    // Catches everything itself; no wrapper, for every native call counts.
    .invoke = world::invoke_native,
    .key_pressed = api_key_pressed,
    .key_down = api_key_down,
    .has_native = api_has_native,
    .tick_count = api_tick_count,
    .on_command = api_on_command,
    .reply = api_reply,
    .set_panel = api_set_panel,
    .clear_panel = api_clear_panel,
    .notify = api_notify,
    .capture_input = api_capture_input,
    .pad_state = api_pad_state,
    .pad_pressed = api_pad_pressed,
    .data_dir = api_data_dir,
    .on_unload = api_on_unload,
    .seconds = api_seconds,
    .on_script_start = api_on_script_start,
    .bare_content = api_bare_content,
    .want_text = api_want_text,
    .typed = api_typed,
};

}  // namespace

const LarpModApi* mod_api_table() { return &table; }

void clear_panels_set_by(std::uint32_t mod_id) {
    for (std::uint32_t panel = 0; panel < vesk::gpu::panel_count; ++panel) {
        // Made anew for each panel, because a failed compare_exchange_strong overwrites it with
        // the value it found.
        std::uint64_t setter = setter_value(mod_id);
        // Mod 3 looks for the value 4. A panel that mod 5 set later holds 6, so the exchange fails
        // and the panel keeps its content.
        if (panel_setters[panel].compare_exchange_strong(setter, 0)) vesk::gpu::overlay_content().clear_panel(panel);
    }
}

}  // namespace zelk::host::mods
