#include "runtime/mods/tick.h"

#include "larp/loader/detour.h"
#include "runtime/mods/command_interpreter.h"
#include "runtime/mods/mod_calls.h"
#include "runtime/mods/mod_reload.h"
#include "runtime/mods/mod_watch.h"
#include "runtime/mods/mods_runtime.h"
#include "runtime/mods/tick_state.h"
#include "vesk/gpu/overlay_refresh.h"
#include "vesk/hle/input_watcher.h"
#include "zelk/host_log/host_log.h"

#include <fmt/format.h>

namespace zelk::host::mods {
namespace {

constexpr std::string_view mods_target = "zelk_host::mods";
constexpr std::uint64_t reload_cadence = 30;

// The title's update as the relay runs it. Its four integer argument
// registers and its result are passed through whatever the build gives it.
using ScriptUpdate = std::uint64_t (*)(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t);
void* script_update_relay = nullptr;

std::uint64_t script_update_hook(std::uint64_t first, std::uint64_t second, std::uint64_t third, std::uint64_t fourth) {
    const std::uint64_t result = reinterpret_cast<ScriptUpdate>(script_update_relay)(first, second, third, fourth);
    run_tick();
    return result;
}

// The watch: a look at the mods folders every 30 ticks, made on the
// watch's thread; what it found is made so here, where no callback runs.
void keep_watch(std::uint64_t ticks_before) {
    const auto* settings = runtime_settings();
    if (settings == nullptr || !settings->watch || !mods_loaded()) return;
    if (const auto look = take_finished_look()) {
        // Nothing while the start or a console reload is at it: the next
        // look comes in 30 ticks.
        if (const auto lines = apply_scan(*look, settings->folders))
            for (const auto& line : *lines) host_log::info(mods_target, fmt::format("mods: {}", line));
    }
    if (ticks_before % reload_cadence == 0) ask_for_a_look(settings->folders);
}

}  // namespace

std::expected<void, std::string> hook_script_update(const TitleBuildRecord& record, std::uintptr_t image_base) {
    const auto& update = record.script_update;
    return larp::loader::detour({.target = image_base + update.offset,
                                 .expected_bytes = update.expected_bytes,
                                 .displacement_positions = update.displacement_positions,
                                 .hook = reinterpret_cast<const void*>(&script_update_hook),
                                 .relay_entry = &script_update_relay});
}

void run_tick() noexcept {
    try {
        const std::uint64_t before = ticks_begun();
        if (begin_tick() == 1) host_log::info(mods_target, "mods: first tick: the title's scripts run, natives can be called");
        vesk::hle::take_input_snapshot();
        {
            GameThreadScope game_thread;
            run_queued_commands();
            keep_watch(before);
            run_tick_callbacks();
        }
        vesk::gpu::refresh_overlay();
    } catch (...) {
        // Out of memory, or a mod's exception: the title's frame goes on.
    }
}

}  // namespace zelk::host::mods
