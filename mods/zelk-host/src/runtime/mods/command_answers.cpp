#include "runtime/mods/command_answers.h"

#include "larp/natives.h"
#include "runtime/mods/command_text.h"
#include "zelk/text/utf.h"

#include <fmt/format.h>

#include <cstring>

namespace zelk::host::mods {
namespace {

struct HelpLine {
    std::string_view command, text;
};

constexpr HelpLine help[] = {
    {"mod list", "the mods loaded, their ticks and commands"},
    {"mod reload [name]", "unloads and loads a mod again (all without a name)"},
    {"mod natives [dump]", "how many natives the image has; dump writes every hash to a file"},
    {"mod call <hash|NAME> [args]", "calls a native: args i:5 u:7 f:1.5 b:1 h:0x1234 g:<low>,<high> v:x,y,z s:text"},
    {"mod notify <text>", "a notice at the bottom of the screen"},
    {"mod diag", "the script thread state native calls depend on"},
    {"mod scripts", "every script thread: id, state, program and what it names"},
    {"mod modes", "the title's game-mode table"},
    {"mod threads", "every running script by the title's own iterator: id and name hash"},
    {"mod end <id>...", "asks script threads to exit (_REQUEST_THREAD_EXIT); ids from mod threads"},
    {"mod kill <id>...", "ends script threads at once (TERMINATE_THREAD)"},
    {"mod fade in|out [ms]", "fades the screen from or to black (the title's own fader; 500 ms)"},
    {"mod <command> [args]", "a command a mod added (list shows them)"},
};

std::string joined(std::span<const std::string> texts) {
    std::string text;
    for (const auto& part : texts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

float slot_float(std::uint64_t slot) {
    const auto bits = static_cast<std::uint32_t>(slot);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

CommandAnswer CommandAnswer::ok(std::string summary, std::vector<std::string> details) {
    return {std::move(details), std::move(summary), false, false};
}

CommandAnswer CommandAnswer::error(std::string text, std::vector<std::string> details) {
    return {std::move(details), std::move(text), true, false};
}

CommandAnswer CommandAnswer::lines(std::vector<std::string> details) { return {std::move(details), std::nullopt, false, false}; }

std::vector<std::string> answer_lines(std::string_view control_id, const CommandAnswer& answer) {
    std::vector<std::string> lines;
    const auto summary = [&] {
        if (answer.summary)
            lines.push_back(fmt::format("control {} {}: {}", control_id, answer.failed ? "error" : "ok", *answer.summary));
    };
    if (answer.summary_first) summary();
    for (const auto& detail : answer.details) lines.push_back(fmt::format("control {} | {}", control_id, detail));
    if (!answer.summary_first) summary();
    return lines;
}

std::vector<std::string> help_lines() {
    std::vector<std::string> lines;
    for (const auto& line : help) lines.push_back(fmt::format("{:<31}{}", line.command, line.text));
    return lines;
}

CommandAnswer not_running_answer(std::string_view command, std::string_view reason) {
    if (command_words(command).word == "help") return CommandAnswer::lines(help_lines());
    return CommandAnswer::error(fmt::format("Zelk is not running: {}", reason));
}

CommandAnswer list_answer(std::span<const ModSummary> mods, std::uint64_t tick) {
    auto answer = CommandAnswer::ok(fmt::format("{} mods; tick {}", mods.size(), tick));
    answer.summary_first = true;
    for (const auto& mod : mods) {
        answer.details.push_back(fmt::format("{}: {} ticks, commands [{}]{}", mod.name, mod.ticks, joined(mod.commands),
                                             mod.stopped         ? ", stopped: " + *mod.stopped
                                             : mod.holding_input ? ", holding the input"
                                                                 : ""));
    }
    return answer;
}

std::optional<std::string_view> native_name(std::uint64_t hash) {
    for (const auto& native : larp_named_natives)
        if (native.hash == hash) return native.name;
    return std::nullopt;
}

std::expected<std::uint64_t, std::string> native_named(std::string_view text) {
    if (const auto hash = parse_unsigned(text)) return *hash;
    for (const auto& native : larp_named_natives)
        if (text::equals_ignoring_ascii_case(native.name, text)) return native.hash;
    return std::unexpected(fmt::format("`{}` is not a hash or a native named in larp_mod_api::natives", text));
}

std::string native_label(std::uint64_t hash) {
    if (const auto name = native_name(hash)) return std::string(*name);
    return fmt::format("{:016x}", hash);
}

std::string no_stub_text(std::uint64_t hash) { return fmt::format("{:016x}: no stub for it in this image", hash); }

CommandAnswer natives_answer(const world::NativeTable& table, std::optional<std::string> dump_path) {
    std::vector<std::string> details;
    std::size_t named_present = 0;
    for (const auto& native : larp_named_natives) {
        if (table.contains(native.hash)) ++named_present;
        else details.push_back(fmt::format("named but without a stub here: {}", native.name));
    }
    std::string count = fmt::format("{} natives have stubs in this image; {} of the {} named in larp_mod_api::natives are "
                                    "among them",
                                    table.size(), named_present, LARP_NAMED_NATIVE_COUNT);
    if (!dump_path) return CommandAnswer::ok(std::move(count), std::move(details));
    details.push_back(std::move(count));
    return CommandAnswer::ok(
        fmt::format("{} natives (hash, handler's offset in the title) -> {}", table.size(), *dump_path), std::move(details));
}

std::string natives_dump(const world::NativeTable& table) {
    std::string text;
    for (const auto& entry : table.entries()) {
        text += fmt::format("{:016x} {:#x}", entry.hash, entry.handler_offset);
        if (const auto name = native_name(entry.hash)) text += fmt::format(" {}", *name);
        text += "\n";
    }
    return text;
}

std::string call_answer(std::uint64_t hash, std::size_t slots_passed,
                        const std::array<std::uint64_t, world::native_result_slots>& result) {
    return fmt::format("{} [{:016x}] with {} slots: int {}, float {}, bool {}, vector ({}, {}, {}), entity {:#x}; "
                       "slots {:016x} {:016x} {:016x} {:016x}",
                       native_name(hash).value_or("unnamed"), hash, slots_passed,
                       static_cast<std::int32_t>(static_cast<std::uint32_t>(result[0])), slot_float(result[0]),
                       result[0] != 0, slot_float(result[0]), slot_float(result[1]), slot_float(result[2]),
                       static_cast<std::uint32_t>(result[0]), result[0], result[1], result[2], result[3]);
}

std::string blocking_answer(std::uint64_t hash, std::size_t blocked_now) {
    return fmt::format("{} [{:016x}]; blocked now: {}", native_name(hash).value_or("unnamed"), hash, blocked_now);
}

std::string reload_line(ReloadResult result, std::string_view name, bool failed) {
    const std::string_view outcome = failed ? " (failed; see the log)" : "";
    switch (result) {
        case ReloadResult::UnloadedGone: return fmt::format("\tunloaded {} (its DLL is gone)", name);
        case ReloadResult::Reloaded: return fmt::format("\treloaded {}{}", name, outcome);
        case ReloadResult::Loaded: break;
    }
    return fmt::format("loaded {}{}", name, outcome);
}

}  // namespace zelk::host::mods
