// The console commands' answers as texts: what each command says, and the
// lines the log gets for it. Needs no OS.
#pragma once

#include "runtime/world/native_table.h"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::host::mods {

// One command's answer: detail lines and a summary that says whether it
// went well. The summary closes the answer, except where a command gives
// it first (list).
struct CommandAnswer {
    std::vector<std::string> details;
    std::optional<std::string> summary;  // none: detail lines only (help, a mod's reply)
    bool failed = false;
    bool summary_first = false;

    static CommandAnswer ok(std::string summary, std::vector<std::string> details = {});
    static CommandAnswer error(std::string text, std::vector<std::string> details = {});
    static CommandAnswer lines(std::vector<std::string> details);
};

// "control {} | {}" per detail, "control {} ok: {}" or "control {} error: {}"
// for the summary, in the answer's order.
std::vector<std::string> answer_lines(std::string_view control_id, const CommandAnswer& answer);

// The help: one line per command, the command padded to 31 characters.
std::vector<std::string> help_lines();

// What the console answers while Zelk is not running, the host's start-up
// having ended before the mods runtime read the control file: help as ever,
// and to any other command the failure "Zelk is not running: {}" with the
// reason.
CommandAnswer not_running_answer(std::string_view command, std::string_view reason);

struct ModSummary {
    std::string name;
    std::size_t ticks = 0;
    std::vector<std::string> commands;
    bool holding_input = false;
    std::optional<std::string> stopped;  // why
};
// "{} mods; tick {}" first, then "{}: {} ticks, commands [{}]{}" per mod,
// ", holding the input" or ", stopped: {}" (why) at its end.
CommandAnswer list_answer(std::span<const ModSummary> mods, std::uint64_t tick);

// The native a command names: a number is the hash, any other text a name
// of larp_mod_api::natives (ASCII case ignored). Error: "`{}` is not a hash
// or a native named in larp_mod_api::natives".
std::expected<std::uint64_t, std::string> native_named(std::string_view text);
// The name larp_mod_api::natives gives the hash, if any.
std::optional<std::string_view> native_name(std::uint64_t hash);
// The name, or the hash as 16 hexadecimal digits.
std::string native_label(std::uint64_t hash);
// "{:016x}: no stub for it in this image"
std::string no_stub_text(std::uint64_t hash);

// "natives": the named natives without a stub as detail lines, then the
// count. With a dump, the count is a detail line too and the summary names
// the file.
CommandAnswer natives_answer(const world::NativeTable& table, std::optional<std::string> dump_path = std::nullopt);
// The dump: "{:016x} {:#x} {}" per native (hash, handler's offset, name),
// sorted by hash; an unnamed native's line ends after the offset.
std::string natives_dump(const world::NativeTable& table);

// "call": the native, the slots passed and the four result slots read as
// an integer, a float, a bool, a vector, an entity and in hexadecimal.
std::string call_answer(std::uint64_t hash, std::size_t slots_passed,
                        const std::array<std::uint64_t, world::native_result_slots>& result);

// "block" and "unblock": "{} [{:016x}]; blocked now: {}" with the number of
// natives blocked now.
std::string blocking_answer(std::uint64_t hash, std::size_t blocked_now);

enum class ReloadResult { UnloadedGone, Reloaded, Loaded };
// A reload's line for the log: "\tunloaded {} (its DLL is gone)",
// "\treloaded {}{}", "loaded {}{}" (" (failed; see the log)" when it failed).
std::string reload_line(ReloadResult result, std::string_view name, bool failed = false);

}  // namespace zelk::host::mods
