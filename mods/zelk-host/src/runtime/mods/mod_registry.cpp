#include "runtime/mods/mod_registry.h"

#include "zelk/text/utf.h"

#include <algorithm>

namespace zelk::host::mods {
namespace {

thread_local std::optional<std::uint32_t> current_mod_id;

}  // namespace

std::uint32_t ModRegistry::add(ModRecord record) {
    std::lock_guard guard(lock_);
    record.id = next_id_++;
    const std::uint32_t id = record.id;
    mods_.push_back(std::make_unique<ModRecord>(std::move(record)));
    return id;
}

std::optional<ModRecord> ModRegistry::remove(std::uint32_t id) {
    std::lock_guard guard(lock_);
    const auto found = std::find_if(mods_.begin(), mods_.end(), [id](const auto& mod) { return mod->id == id; });
    if (found == mods_.end()) return std::nullopt;
    ModRecord record = std::move(**found);
    mods_.erase(found);
    return record;
}

ModRecord* ModRegistry::find(std::uint32_t id) const {
    for (const auto& mod : mods_)
        if (mod->id == id) return mod.get();
    return nullptr;
}

std::vector<ModCallback<LarpTickCallback>> ModRegistry::tick_callbacks() const {
    std::lock_guard guard(lock_);
    std::vector<ModCallback<LarpTickCallback>> callbacks;
    for (const auto& mod : mods_) {
        if (mod->in_entry) continue;
        for (const auto& tick : mod->ticks) callbacks.push_back({mod->id, tick.callback, tick.context});
    }
    return callbacks;
}

std::vector<ModCallback<LarpScriptStartCallback>> ModRegistry::script_start_callbacks() const {
    std::lock_guard guard(lock_);
    std::vector<ModCallback<LarpScriptStartCallback>> callbacks;
    for (const auto& mod : mods_) {
        if (mod->in_entry) continue;
        for (const auto& start : mod->script_starts) callbacks.push_back({mod->id, start.callback, start.context});
    }
    return callbacks;
}

std::optional<ModCallback<LarpCommandCallback>> ModRegistry::command(std::string_view lower_name) const {
    std::lock_guard guard(lock_);
    for (const auto& mod : mods_) {
        if (mod->in_entry) continue;
        for (const auto& command : mod->commands)
            if (command.name == lower_name) return ModCallback<LarpCommandCallback>{mod->id, command.callback, command.context};
    }
    return std::nullopt;
}

bool ModRegistry::any_asks_for_bare_content() const {
    std::lock_guard guard(lock_);
    return std::any_of(mods_.begin(), mods_.end(), [](const auto& mod) { return mod->bare_content; });
}

std::vector<ModState> ModRegistry::states() const {
    std::lock_guard guard(lock_);
    std::vector<ModState> states;
    for (const auto& mod : mods_) {
        ModState state{mod->id, mod->name, mod->source_path, mod->source_written, mod->ticks.size(), {}, mod->capture_input};
        for (const auto& command : mod->commands) state.commands.push_back(command.name);
        states.push_back(std::move(state));
    }
    return states;
}

std::optional<std::uint32_t> ModRegistry::id_named(std::string_view name) const {
    std::lock_guard guard(lock_);
    for (const auto& mod : mods_)
        if (text::equals_ignoring_ascii_case(mod->name, name)) return mod->id;
    return std::nullopt;
}

std::optional<std::string> ModRegistry::name_of(std::uint32_t id) const {
    std::lock_guard guard(lock_);
    if (const ModRecord* record = find(id)) return record->name;
    return std::nullopt;
}

const char* ModRegistry::data_folder_of(std::uint32_t id) const {
    std::lock_guard guard(lock_);
    if (const ModRecord* record = find(id)) return record->data_folder.c_str();
    return nullptr;
}

std::vector<std::uint32_t> ModRegistry::ids() const {
    std::lock_guard guard(lock_);
    std::vector<std::uint32_t> ids;
    for (const auto& mod : mods_) ids.push_back(mod->id);
    return ids;
}

ModRegistry& mod_registry() {
    // Never destroyed: the title's threads may tick while the process ends.
    static auto* const registry = new ModRegistry;
    return *registry;
}

std::optional<std::uint32_t> current_mod() { return current_mod_id; }

CurrentModScope::CurrentModScope(std::uint32_t id) : slot_(current_mod_id), previous_(slot_) { slot_ = id; }

CurrentModScope::~CurrentModScope() { slot_ = previous_; }

}  // namespace zelk::host::mods
