#include "runtime/mods/command_interpreter.h"

#include "larp/natives.h"
#include "runtime/mods/call_arguments.h"
#include "runtime/mods/command_queue.h"
#include "runtime/mods/command_text.h"
#include "runtime/mods/mod_calls.h"
#include "runtime/mods/mod_registry.h"
#include "runtime/mods/mod_reload.h"
#include "runtime/mods/mods_runtime.h"
#include "runtime/mods/tick_state.h"
#include "runtime/world/natives.h"
#include "runtime/world/script_threads.h"
#include "vesk/gpu/overlay_content.h"
#include "zelk/host_log/host_log.h"
#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/path_text.h"
#include "zelk/text/utf.h"

#include <windows.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>

namespace zelk::host::mods {
namespace {

constexpr std::string_view control_target = "larp::control";
constexpr auto console_notice_time = std::chrono::seconds(5);
constexpr std::uint32_t default_fade_milliseconds = 500;
// Of one tick, for queued commands; the rest run in the next ticks.
constexpr auto command_time_per_tick = std::chrono::milliseconds(2);
// "queued" lines before the first tick; beyond them one warning per look.
constexpr std::size_t most_queued_lines = 100;
std::atomic<std::size_t> queued_lines_logged{0};

// A reload takes the lock of loads and unloads, which the start-up holds on
// its own thread while it loads the mods (a mod may take seconds in its
// larp_mod_main): on the game thread it waits in the queue instead.
bool waits_for_the_start_up(std::string_view command) {
    return command_words(command).word == "reload" && runtime_settings() != nullptr && !mods_loaded();
}

void log_answer(std::string_view control_id, const CommandAnswer& answer) {
    for (const auto& line : answer_lines(control_id, answer)) host_log::info(control_target, line);
}

// What commands that reach into the title need: the runtime's world, on the
// game thread.
std::expected<world::TitleWorld, std::string> title_for_commands() {
    const auto world = world::title_world();
    if (!world || world->record == nullptr || world::native_table() == nullptr)
        return std::unexpected(std::string("no runtime"));
    if (!on_game_thread()) return std::unexpected(std::string("not on the game thread"));
    return *world;
}

// A hash or a native's name that has a stub in this image.
std::expected<std::uint64_t, std::string> native_with_stub(std::string_view text) {
    const auto hash = native_named(text);
    if (!hash) return hash;
    if (!world::has_native(*hash)) return std::unexpected(no_stub_text(*hash));
    return hash;
}

std::uint64_t named_hash(std::string_view name) {
    for (const auto& native : larp_named_natives)
        if (name == native.name) return native.hash;
    return 0;
}

CommandAnswer list_command() {
    std::vector<ModSummary> mods;
    for (auto& mod : mod_registry().states())
        mods.push_back({std::move(mod.name), mod.ticks, std::move(mod.commands), mod.capture_input, std::move(mod.stopped)});
    return list_answer(mods, ticks_begun());
}

CommandAnswer reload_command(std::string_view arguments) {
    const auto* settings = runtime_settings();
    if (settings == nullptr) return CommandAnswer::error("no runtime");
    const auto words = split_words(arguments);
    if (words.empty()) return reload_all_mods(settings->folders);
    return reload_mod_named(text::trim_unicode_white_space(arguments), settings->folders);
}

CommandAnswer natives_command(std::string_view arguments) {
    const auto* natives = world::native_table();
    if (natives == nullptr) return CommandAnswer::error("no runtime");
    const auto words = split_words(arguments);
    if (words.empty()) return natives_answer(*natives);
    if (words.size() != 1 || words[0] != "dump") return CommandAnswer::error("usage: mod natives [dump]");
    const auto world = world::title_world();
    const auto folder = console_data_folder();
    const auto file = folder / platform::wide_from_utf8(fmt::format("natives-{}.txt", world->record->natives_file_id));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Written whole or not at all: through a file beside it, then moved.
    const auto partial = std::filesystem::path(file).concat(L".partial");
    const std::string text = natives_dump(*natives);
    bool written = false;
    if (const platform::UniqueHandle handle(
            ::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        handle) {
        DWORD done = 0;
        written = ::WriteFile(handle.get(), text.data(), static_cast<DWORD>(text.size()), &done, nullptr) &&
                  done == text.size();
    }
    if (!written || !::MoveFileExW(partial.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const auto reason = platform::last_error_text();
        ::DeleteFileW(partial.c_str());
        return CommandAnswer::error(fmt::format("{} not written: {}", text::utf8_of_path(file), reason));
    }
    return natives_answer(*natives, text::utf8_of_path(file));
}

CommandAnswer call_command(std::string_view arguments) {
    if (auto title = title_for_commands(); !title) return CommandAnswer::error(title.error());
    const auto words = split_words(arguments);
    if (words.empty()) return CommandAnswer::error("usage: mod call <hash|NAME> [args]");
    const auto hash = native_with_stub(words[0]);
    if (!hash) return CommandAnswer::error(hash.error());
    const auto parsed = parse_call_arguments(std::span(words).subspan(1));
    if (!parsed) return CommandAnswer::error(parsed.error());
    const auto result = world::call_native(*hash, parsed->slots, "console");
    if (!result) return CommandAnswer::error(result.error().text);
    return CommandAnswer::ok(call_answer(*hash, parsed->slots.size(), *result));
}

CommandAnswer notify_command(std::string_view arguments) {
    const std::string text(arguments);
    if (split_words(text).empty()) return CommandAnswer::error("usage: mod notify <text>");
    vesk::gpu::overlay_content().add_notice({text, "console", std::chrono::steady_clock::now() + console_notice_time});
    return CommandAnswer::ok(fmt::format("notice shown for 5 s: {}", text));
}

CommandAnswer diag_command() {
    const auto title = title_for_commands();
    if (!title) return CommandAnswer::error(title.error());
    std::vector<std::string> lines;
    lines.push_back(fmt::format("title at {:#x}, TLS index {}; answered on the game thread", title->image_base,
                                title->tls_index));
    if (const auto context = world::thread_context(*title)) {
        lines.push_back(fmt::format("TLS block {:#x}; its current script thread {:#x}", context->tls_block,
                                    context->current_thread));
    } else {
        lines.push_back(context.error());
    }
    if (const auto threads = world::script_threads_in_table(*title)) {
        lines.push_back(fmt::format("thread table at {:#x}: {} of {} slots in use",
                                    title->image_base + title->record->thread_table.threads, threads->size(),
                                    title->record->thread_table.capacity));
        if (threads->empty()) lines.push_back("natives run in: no script thread (calls are refused)");
        else
            lines.push_back(fmt::format("natives run in: script thread {} at {:#x}", threads->front().id,
                                        threads->front().address));
    } else {
        lines.push_back(threads.error());
    }
    const auto& blocking = world::native_blocking();
    lines.push_back(fmt::format("natives: {} with stubs, {} blocked, {} harmless faults of {} allowed",
                                world::native_table()->size(), blocking.blocked_count(), blocking.harmless_faults(),
                                world::harmless_faults_allowed));
    return CommandAnswer::ok("what native calls depend on, above", std::move(lines));
}

CommandAnswer scripts_command() {
    const auto title = title_for_commands();
    if (!title) return CommandAnswer::error(title.error());
    const auto threads = world::script_threads_in_table(*title);
    if (!threads) return CommandAnswer::error(threads.error());
    std::vector<std::string> lines;
    for (const auto& thread : *threads) {
        lines.push_back(fmt::format("slot {} id {:#x} state {} thread {:#x} program {:#x} names {:08x}", thread.slot,
                                    thread.id, thread.state, thread.address, thread.program, thread.name_hash));
    }
    return CommandAnswer::ok(fmt::format("{} script threads, above", threads->size()), std::move(lines));
}

CommandAnswer modes_command() {
    const auto title = title_for_commands();
    if (!title) return CommandAnswer::error(title.error());
    const auto table = world::mode_table(*title);
    if (!table) return CommandAnswer::error(table.error());
    std::vector<std::string> lines;
    lines.push_back(fmt::format("owner {:#x}: {} modes at {:#x}; +{:X}h {:#x}", table->owner, table->count,
                                table->modes_address, title->record->mode_table.current, table->current));
    for (std::size_t index = 0; index < table->modes.size(); ++index) {
        const auto& mode = table->modes[index];
        lines.push_back(fmt::format("mode {}: {:#010x} {}:{:#x}", index, mode.name_hash, mode.content_count, mode.content));
    }
    return CommandAnswer::ok(fmt::format("{} modes", table->count), std::move(lines));
}

CommandAnswer threads_command() {
    const auto title = title_for_commands();
    if (!title) return CommandAnswer::error(title.error());
    const auto threads = world::script_threads_by_iterator(*title);
    if (!threads) return CommandAnswer::error(threads.error());
    // The thread natives run in: the first in use in the thread table.
    std::optional<std::uint32_t> first;
    if (const auto in_table = world::script_threads_in_table(*title); in_table && !in_table->empty())
        first = in_table->front().id;
    std::vector<std::string> lines;
    for (const auto& thread : *threads) {
        lines.push_back(fmt::format("thread {} name {:08x}{}", thread.id, thread.name_hash,
                                    first && *first == thread.id ? " (natives run here)" : ""));
    }
    return CommandAnswer::ok(fmt::format("{} running scripts", threads->size()), std::move(lines));
}

std::expected<std::vector<std::uint32_t>, std::string> thread_ids(std::string_view arguments, std::string_view usage) {
    const auto words = split_words(arguments);
    if (words.empty()) return std::unexpected(std::string(usage));
    std::vector<std::uint32_t> ids;
    for (const auto word : words) {
        const auto id = parse_unsigned(word);
        if (!id || *id > std::numeric_limits<std::uint32_t>::max())
            return std::unexpected(fmt::format("`{}` is not a script thread id", word));
        ids.push_back(static_cast<std::uint32_t>(*id));
    }
    return ids;
}

// end and kill: the title's own natives, one call per thread. They answer
// nothing, and a thread the title does not have is passed over without a
// word: so every id must name a script thread in the title's table first,
// or nothing is asked of the title at all.
CommandAnswer threads_ended(std::string_view arguments, std::string_view native, std::string_view usage,
                            std::string_view done) {
    const auto title = title_for_commands();
    if (!title) return CommandAnswer::error(title.error());
    const auto ids = thread_ids(arguments, usage);
    if (!ids) return CommandAnswer::error(ids.error());
    const auto threads = world::script_threads_in_table(*title);
    if (!threads) return CommandAnswer::error(threads.error());
    for (const auto id : *ids) {
        const bool known = std::any_of(threads->begin(), threads->end(),
                                       [&](const world::ScriptThreadView& thread) { return thread.id == id; });
        if (!known) return CommandAnswer::error(fmt::format("no script thread {}", id));
    }
    std::string listed;
    for (const auto id : *ids) {
        const std::uint64_t slot = id;
        const auto called = world::call_native(named_hash(native), std::span(&slot, 1), "console");
        if (!called) {
            // What was done before the failure is said too.
            return CommandAnswer::error(fmt::format("script thread {}: {}{}", id, called.error().text,
                                                    listed.empty() ? "" : fmt::format(" ({} {} before it)", done, listed)));
        }
        if (!listed.empty()) listed += ' ';
        listed += std::to_string(id);
    }
    return CommandAnswer::ok(fmt::format("{} {}", done, listed));
}

CommandAnswer fade_command(std::string_view arguments) {
    if (auto title = title_for_commands(); !title) return CommandAnswer::error(title.error());
    const auto words = split_words(arguments);
    constexpr std::string_view usage = "usage: mod fade in|out [ms]";
    if (words.empty() || words.size() > 2 || (words[0] != "in" && words[0] != "out")) return CommandAnswer::error(std::string(usage));
    std::uint64_t milliseconds = default_fade_milliseconds;
    if (words.size() == 2) {
        const auto given = parse_unsigned(words[1]);
        if (!given || *given > std::numeric_limits<std::int32_t>::max()) return CommandAnswer::error(std::string(usage));
        milliseconds = *given;
    }
    const bool in = words[0] == "in";
    const auto called = world::call_native(named_hash(in ? "DO_SCREEN_FADE_IN" : "DO_SCREEN_FADE_OUT"),
                                           std::span(&milliseconds, 1), "console");
    if (!called) {
        const auto& failure = called.error();
        return CommandAnswer::error(failure.fault ? fmt::format("the fader faulted: {}", *failure.fault) : failure.text);
    }
    return CommandAnswer::ok(fmt::format("fading {} over {} ms", words[0], milliseconds));
}

CommandAnswer remove_command(std::string_view arguments) {
    const auto title = title_for_commands();
    if (!title) return CommandAnswer::error(title.error());
    const auto words = split_words(arguments);
    constexpr std::string_view usage = "usage: mod remove <thread id> <type> <id> (hex with 0x)";
    std::optional<std::uint64_t> values[3];
    if (words.size() == 3)
        for (std::size_t index = 0; index < 3; ++index) values[index] = parse_unsigned(words[index]);
    for (const auto& value : values)
        if (!value || *value > std::numeric_limits<std::uint32_t>::max()) return CommandAnswer::error(std::string(usage));
    const auto thread = static_cast<std::uint32_t>(*values[0]), type = static_cast<std::uint32_t>(*values[1]),
               object = static_cast<std::uint32_t>(*values[2]);
    const auto removed = world::remove_pool_object(*title, thread, type, object);
    if (!removed) return CommandAnswer::error(removed.error());
    if (!*removed)
        return CommandAnswer::error(fmt::format("script thread {} has no object {:#x} of type {:#x}", thread, object, type));
    return CommandAnswer::ok(fmt::format("object {:#x} of type {:#x} removed from script thread {}", object, type, thread));
}

CommandAnswer blocking_command(std::string_view arguments, bool block) {
    if (world::native_table() == nullptr) return CommandAnswer::error("no runtime");
    const auto words = split_words(arguments);
    if (words.size() != 1) return CommandAnswer::error(block ? "usage: mod block <hash|NAME>" : "usage: mod unblock <hash|NAME>");
    const auto hash = native_with_stub(words[0]);
    if (!hash) return CommandAnswer::error(hash.error());
    auto& blocking = world::native_blocking();
    if (block) blocking.block(*hash);
    else blocking.unblock(*hash);
    return CommandAnswer::ok(blocking_answer(*hash, blocking.blocked_count()));
}

CommandAnswer mod_command(const std::string& word, std::string_view arguments) {
    auto result = run_mod_command(word, arguments);
    if (!result) return CommandAnswer::error(fmt::format("no command `{}` (mod help, mod list)", word));
    if (result->failure) return CommandAnswer::error(std::move(*result->failure), std::move(result->lines));
    return CommandAnswer::lines(std::move(result->lines));
}

}  // namespace

CommandAnswer run_console_command(std::string_view command) {
    const auto [word, arguments] = command_words(command);
    if (word == "help") return CommandAnswer::lines(help_lines());
    if (word == "list") return list_command();
    if (word == "reload") return reload_command(arguments);
    if (word == "natives") return natives_command(arguments);
    if (word == "call") return call_command(arguments);
    if (word == "notify") return notify_command(arguments);
    if (word == "diag") return diag_command();
    if (word == "scripts") return scripts_command();
    if (word == "modes") return modes_command();
    if (word == "threads") return threads_command();
    if (word == "end")
        return threads_ended(arguments, "_REQUEST_THREAD_EXIT", "usage: mod end <id>...", "asked to exit: script threads");
    if (word == "kill") return threads_ended(arguments, "TERMINATE_THREAD", "usage: mod kill <id>...", "ended: script threads");
    if (word == "fade") return fade_command(arguments);
    if (word == "remove") return remove_command(arguments);
    if (word == "block") return blocking_command(arguments, true);
    if (word == "unblock") return blocking_command(arguments, false);
    return mod_command(word, arguments);
}

void take_control_commands(std::span<const vesk::hle::ControlCommand> commands) {
    std::size_t dropped = 0, not_logged = 0;
    for (const auto& command : commands) {
        const auto word = command_words(command.command).word;
        if (word == "help" || word == "list") {
            log_answer(command.id, run_console_command(command.command));
            continue;
        }
        QueuedCommand queued{command.id, command.command};
        // Only this thread adds, so the room seen here is there for the push.
        if (!command_queue().has_room_for(queued)) {
            ++dropped;
            continue;
        }
        if (ticks_begun() == 0) {
            if (queued_lines_logged < most_queued_lines) {
                ++queued_lines_logged;
                host_log::info(control_target,
                               fmt::format("control {} | queued: the title's scripts have not run yet", command.id));
            } else {
                ++not_logged;
            }
        }
        if (!command_queue().push(std::move(queued))) ++dropped;
    }
    if (dropped != 0) {
        host_log::warn(control_target,
                       fmt::format("control: {} commands dropped: the queue for the game thread is full ({} commands "
                                   "or {} bytes wait)",
                                   dropped, CommandQueue::most_commands, CommandQueue::most_bytes));
    }
    if (not_logged != 0) {
        host_log::warn(control_target,
                       fmt::format("control: {} more commands queued before the title's scripts run; only the first {} "
                                   "are logged as queued",
                                   not_logged, most_queued_lines));
    }
}

void run_queued_commands() {
    const auto started = std::chrono::steady_clock::now();
    while (auto command = command_queue().take_front()) {
        if (waits_for_the_start_up(command->command)) {
            if (!command->told_to_wait) {
                command->told_to_wait = true;
                host_log::info(control_target, fmt::format("control {} | waiting: the start-up is still loading the mods",
                                                           command->control_id));
            }
            command_queue().put_back_front(std::move(*command));
            return;
        }
        try {
            log_answer(command->control_id, run_console_command(command->command));
        } catch (...) {
            // One command's failure leaves the others to run.
        }
        if (std::chrono::steady_clock::now() - started >= command_time_per_tick) return;
    }
}

}  // namespace zelk::host::mods
