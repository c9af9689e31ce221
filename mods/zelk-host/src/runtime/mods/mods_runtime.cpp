#include "runtime/mods/mods_runtime.h"

#include "host/host_state.h"
#include "host/title_build_record.h"
#include "runtime/mods/command_interpreter.h"
#include "runtime/mods/mod_calls.h"
#include "runtime/mods/mod_registry.h"
#include "runtime/mods/mod_reload.h"
#include "runtime/mods/mod_watch.h"
#include "runtime/mods/tick.h"
#include "runtime/mods/tick_state.h"
#include "runtime/world/natives.h"
#include "runtime/world/title_world.h"
#include "vesk/hle/control_file_reader.h"
#include "zelk/host_log/host_log.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/path_text.h"

#include <fmt/format.h>

#include <atomic>

namespace zelk::host::mods {
namespace {

constexpr std::string_view mods_target = "zelk_host::mods";

// Null until the start stores it. The object is never freed, so a pointer handed out stays valid.
std::atomic<const RuntimeSettings*> settings{nullptr};
std::atomic<bool> loaded{false};

std::size_t tick_callbacks_registered() {
    std::size_t ticks = 0;
    for (const auto& mod : mod_registry().states()) ticks += mod.ticks;
    return ticks;
}

}  // namespace

const RuntimeSettings* runtime_settings() { return settings.load(std::memory_order_acquire); }

bool mods_loaded() { return loaded.load(std::memory_order_acquire); }

std::expected<void, std::string> start_mods_runtime(std::string_view title_blake3, std::uintptr_t image_base,
                                                    const std::filesystem::path& title_path) {
    const auto mods_folder = platform::environment_variable(L"LARP_MODS");
    if (!mods_folder || mods_folder->empty()) return std::unexpected(std::string("LARP_MODS is not set"));
    const TitleBuildRecord* record = find_title_build(title_blake3);
    if (record == nullptr)
        return std::unexpected(fmt::format("this title's script runtime is not known (BLAKE3 {})", title_blake3));

    world::set_title_world({image_base, record, title_tls_index()});
    const auto natives = world::prepare_natives(title_path, image_base);
    if (!natives) return std::unexpected(fmt::format("the title's natives were not found: {}", natives.error()));
    host_log::info(mods_target, "mods: natives found by their stubs", {{"natives", std::to_string(*natives)}});

    // The tick reads these from its first call on.
    const auto watch = platform::environment_variable(L"LARP_MODS_WATCH");
    settings.store(new RuntimeSettings{mod_folders(*mods_folder), !watch || *watch != L"0"}, std::memory_order_release);
    const auto& folders = runtime_settings()->folders;

    if (auto hooked = hook_script_update(*record, image_base); !hooked) {
        return std::unexpected(fmt::format("the script update at title+{:#x} was not detoured: {}",
                                           record->script_update.offset, hooked.error()));
    }

    record_time_base();
    configure_mod_calls();
    // The console is followed from here on, also while mods load and when
    // the start-up fails after loading them: what comes meanwhile is queued
    // for the first tick.
    vesk::hle::set_control_handler(take_control_commands);
    vesk::hle::start_control_reader();
    delete_old_copies(folders);

    const std::size_t loaded_count = load_scanned_mods(folders);
    if (runtime_settings()->watch) start_mod_watch();
    loaded.store(true, std::memory_order_release);
    host_log::info(mods_target, "mods: ready; ticks start with the title's scripts",
                   {{"folder", text::utf8_of_path(folders.mods)},
                    {"loaded", std::to_string(loaded_count)},
                    {"ticks", std::to_string(tick_callbacks_registered())}});

    const auto zelk = mod_registry().id_named("zelk");
    if (!zelk) {
        return std::unexpected(fmt::format(
            "Zelk did not load from {}; see preceding log lines for the Windows loader/entry-point error",
            text::utf8_of_path(folders.mods)));
    }
    for (const auto& mod : mod_registry().states()) {
        if (mod.id == *zelk && mod.ticks == 0) {
            return std::unexpected(std::string(
                "Zelk's entry point registered no script ticks; client initialization failed (see preceding log lines)"));
        }
    }
    return {};
}

}  // namespace zelk::host::mods
