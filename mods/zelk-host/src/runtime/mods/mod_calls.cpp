#include "runtime/mods/mod_calls.h"

namespace zelk::host::mods {
namespace {

thread_local std::vector<std::string>* reply_lines = nullptr;

class ReplyScope {
public:
    explicit ReplyScope(std::vector<std::string>& lines) : previous_(reply_lines) { reply_lines = &lines; }
    ~ReplyScope() { reply_lines = previous_; }
    ReplyScope(const ReplyScope&) = delete;
    ReplyScope& operator=(const ReplyScope&) = delete;

private:
    std::vector<std::string>* previous_;
};

}  // namespace

void call_mod_main(std::uint32_t mod_id, LarpModMain entry, const LarpModApi* api) {
    CurrentModScope current(mod_id);
    entry(api);
}

void run_tick_callbacks() {
    for (const auto& tick : mod_registry().tick_callbacks()) {
        CurrentModScope current(tick.mod_id);
        tick.callback(tick.context);
    }
}

std::optional<std::vector<std::string>> run_mod_command(std::string_view word, std::string_view arguments) {
    const auto command = mod_registry().command(word);
    if (!command) return std::nullopt;
    std::vector<std::string> lines;
    const std::string arguments_text(arguments);
    {
        ReplyScope replies(lines);
        CurrentModScope current(command->mod_id);
        command->callback(arguments_text.c_str(), command->context);
    }
    return lines;
}

bool run_script_start_callbacks(std::uint32_t script_hash) {
    bool all_agree = true;
    for (const auto& start : mod_registry().script_start_callbacks()) {
        CurrentModScope current(start.mod_id);
        if (!start.callback(script_hash, start.context)) all_agree = false;
    }
    return all_agree;
}

void run_unload_callbacks(const ModRecord& record) {
    for (const auto& unload : record.unloads) {
        CurrentModScope current(record.id);
        unload.callback(unload.context);
    }
}

std::vector<std::string>* command_reply_lines() { return reply_lines; }

}  // namespace zelk::host::mods
