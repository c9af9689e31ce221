#include "runtime/mods/mod_registry.h"

#include "runtime/guard/thread_slot.h"
#include "zelk/text/path_text.h"
#include "zelk/text/utf.h"

#include <algorithm>

namespace zelk::host::mods {
namespace {

// The current mod's id plus one; null when no mod is current.
ThreadSlot current_mod_slot;

std::optional<std::uint32_t> id_in(void* value) {
    if (value == nullptr) return std::nullopt;
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(value) - 1);
}

}  // namespace

std::uint32_t ModRegistry::add(ModRecord record) {
    std::lock_guard guard(lock_);
    record.id = next_id_++;
    const std::uint32_t id = record.id;
    mods_.push_back(std::make_unique<ModRecord>(std::move(record)));
    tick_plan_.reset();
    return id;
}

std::optional<ModRecord> ModRegistry::remove(std::uint32_t id) {
    std::lock_guard guard(lock_);
    const auto found = std::find_if(mods_.begin(), mods_.end(), [id](const auto& mod) { return mod->id == id; });
    if (found == mods_.end()) return std::nullopt;
    ModRecord record = std::move(**found);
    mods_.erase(found);
    tick_plan_.reset();
    return record;
}

bool ModRegistry::runs(const ModRecord& record) { return !record.in_entry && !record.stopped; }

ModRecord* ModRegistry::find(std::uint32_t id) const {
    for (const auto& mod : mods_)
        if (mod->id == id) return mod.get();
    return nullptr;
}

std::shared_ptr<const ModRegistry::TickCallbacks> ModRegistry::tick_callbacks() const {
    std::lock_guard guard(lock_);
    if (!tick_plan_) {
        auto callbacks = std::make_shared<TickCallbacks>();
        for (const auto& mod : mods_) {
            if (!runs(*mod)) continue;
            for (const auto& tick : mod->ticks)
                callbacks->push_back({mod->id, tick.callback, tick.context, mod->module.get()});
        }
        tick_plan_ = std::move(callbacks);
    }
    return tick_plan_;
}

std::vector<ModCallback<LarpScriptStartCallback>> ModRegistry::script_start_callbacks() const {
    std::lock_guard guard(lock_);
    std::vector<ModCallback<LarpScriptStartCallback>> callbacks;
    for (const auto& mod : mods_) {
        if (!runs(*mod)) continue;
        for (const auto& start : mod->script_starts)
            callbacks.push_back({mod->id, start.callback, start.context, mod->module.get()});
    }
    return callbacks;
}

std::optional<ModCommandCall> ModRegistry::command(std::string_view lower_name) const {
    std::lock_guard guard(lock_);
    for (const auto& mod : mods_) {
        if (mod->in_entry) continue;
        for (const auto& command : mod->commands)
            if (command.name == lower_name)
                return ModCommandCall{{mod->id, command.callback, command.context, mod->module.get()}, mod->name, mod->stopped};
    }
    return std::nullopt;
}

std::optional<StoppedMod> ModRegistry::stop(std::uint32_t id, std::string reason) {
    std::lock_guard guard(lock_);
    ModRecord* record = find(id);
    if (record == nullptr || record->stopped) return std::nullopt;
    record->stopped = std::move(reason);
    StoppedMod stopped{record->name, std::exchange(record->capture_input, false), std::exchange(record->want_text, false),
                       std::exchange(record->bare_content, false)};
    tick_plan_.reset();
    return stopped;
}

std::optional<std::string> ModRegistry::source_file_of_module(const void* module) const {
    std::lock_guard guard(lock_);
    for (const auto& mod : mods_)
        if (module != nullptr && mod->module.get() == module) return text::utf8_of_path(mod->source_path.filename());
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
        ModState state{mod->id,         mod->name, mod->source_path, mod->source_written, mod->ticks.size(), {},
                       mod->capture_input, mod->stopped};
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

std::optional<std::uint32_t> current_mod() { return id_in(current_mod_slot.get()); }

CurrentModScope::CurrentModScope(std::uint32_t id) : previous_(current_mod_slot.get()) {
    current_mod_slot.set(reinterpret_cast<void*>(std::uintptr_t{id} + 1));
}

CurrentModScope::~CurrentModScope() { current_mod_slot.set(previous_); }

}  // namespace zelk::host::mods
