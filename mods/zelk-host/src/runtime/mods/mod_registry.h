// The loaded mods, in load order, behind one lock: what each registered
// through the mod API. Needs no OS.
#pragma once

#include "larp/mod_api.h"
#include "runtime/mods/mod_files.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelk::host::mods {

template <typename Callback>
struct Registered {
    Callback callback = nullptr;
    void* context = nullptr;
};

// A mod's loaded DLL: one owner, which frees it when it goes. The pure
// registry does not know how: the loader gives the way with the handle.
class ModModule {
public:
    using Release = void (*)(void* handle);

    ModModule() = default;
    ModModule(void* handle, Release release) : handle_(handle), release_(release) {}
    ModModule(const ModModule&) = delete;
    ModModule& operator=(const ModModule&) = delete;
    ModModule(ModModule&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)), release_(std::exchange(other.release_, nullptr)) {}
    ModModule& operator=(ModModule&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
            release_ = std::exchange(other.release_, nullptr);
        }
        return *this;
    }
    ~ModModule() { reset(); }

    void* get() const { return handle_; }
    void reset() {
        if (handle_ != nullptr && release_ != nullptr) release_(handle_);
        handle_ = nullptr;
        release_ = nullptr;
    }

private:
    void* handle_ = nullptr;
    Release release_ = nullptr;
};

struct ModCommand {
    std::string name;  // lower-cased
    LarpCommandCallback callback = nullptr;
    void* context = nullptr;
};

struct ModRecord {
    std::uint32_t id = 0;
    std::string name;
    std::filesystem::path source_path;
    std::filesystem::path copy_path;
    ModModule module;
    // The source file's last write when it was loaded.
    FileTime source_written{};
    // Set while its larp_mod_main runs: no callback reaches a mod before
    // its entry has returned.
    bool in_entry = false;
    std::string data_folder;  // UTF-8; data_dir hands out its c_str()
    std::vector<Registered<LarpTickCallback>> ticks;
    std::vector<Registered<LarpUnloadCallback>> unloads;
    std::vector<Registered<LarpScriptStartCallback>> script_starts;
    std::vector<ModCommand> commands;
    bool bare_content = false;
    bool capture_input = false;
    bool want_text = false;
    // Why its callbacks are no longer called (a fault inside one of them);
    // nothing while it runs. It stays loaded until it is reloaded.
    std::optional<std::string> stopped;
};

// What the console and the reload look at: a record without its callbacks.
struct ModState {
    std::uint32_t id = 0;
    std::string name;
    std::filesystem::path source_path;
    FileTime source_written{};
    std::size_t ticks = 0;
    std::vector<std::string> commands;
    bool capture_input = false;
    std::optional<std::string> stopped;
};

// One callback to call, with the mod to make current while it runs.
template <typename Callback>
struct ModCallback {
    std::uint32_t mod_id = 0;
    Callback callback = nullptr;
    void* context = nullptr;
    const void* module = nullptr;  // where the mod's DLL begins
};

// A mod command as the console reaches it: the callback, or why the mod no
// longer runs it.
struct ModCommandCall {
    ModCallback<LarpCommandCallback> call;
    std::string mod_name;
    std::optional<std::string> stopped;
};

// What a mod held when it was stopped, for the caller to let go.
struct StoppedMod {
    std::string name;
    bool capture_input = false;
    bool want_text = false;
    bool bare_content = false;
};

class ModRegistry {
public:
    // Gives the record the next id (never reused) and appends it.
    std::uint32_t add(ModRecord record);
    std::optional<ModRecord> remove(std::uint32_t id);

    // Runs change(record) under the lock; false when no such mod is loaded.
    // The record must not be called into from there.
    template <typename Change>
    bool change(std::uint32_t id, Change&& change) {
        std::lock_guard guard(lock_);
        ModRecord* record = find(id);
        if (record == nullptr) return false;
        change(*record);
        tick_plan_.reset();
        return true;
    }

    // Copies of the callback lists of the mods that run (loaded, their
    // entry returned, not stopped), in load order and then registration
    // order, to be called without the lock. The ticks' list is made again
    // only after a change, so a tick copies nothing.
    using TickCallbacks = std::vector<ModCallback<LarpTickCallback>>;
    std::shared_ptr<const TickCallbacks> tick_callbacks() const;
    std::vector<ModCallback<LarpScriptStartCallback>> script_start_callbacks() const;
    // The first mod, in load order, that registered this command word; a
    // stopped mod's says why it is stopped.
    std::optional<ModCommandCall> command(std::string_view lower_name) const;

    // Marks the mod stopped for this reason and lets go of its input, text
    // and bare content flags; nothing when it is not loaded or already
    // stopped (a mod is stopped once).
    std::optional<StoppedMod> stop(std::uint32_t id, std::string reason);

    // For a crash record: visit(record) for each loaded mod, without waiting
    // for the lock (false, and no visit, when another thread holds it). The
    // visit must not allocate or lock.
    template <typename Visit>
    bool visit_if_free(Visit&& visit) const {
        std::unique_lock guard(lock_, std::try_to_lock);
        if (!guard.owns_lock()) return false;
        for (const auto& mod : mods_) visit(*mod);
        return true;
    }
    // The source file name (e.g. zelk.dll) of the loaded mod whose DLL
    // begins there.
    std::optional<std::string> source_file_of_module(const void* module) const;

    bool any_asks_for_bare_content() const;
    // The loaded mods, in load order.
    std::vector<ModState> states() const;
    // The first loaded mod of this name (ASCII case ignored).
    std::optional<std::uint32_t> id_named(std::string_view name) const;
    std::optional<std::string> name_of(std::uint32_t id) const;
    // The data folder text of a loaded mod; it stays valid until the mod is
    // removed.
    const char* data_folder_of(std::uint32_t id) const;
    std::vector<std::uint32_t> ids() const;

private:
    static bool runs(const ModRecord& record);
    ModRecord* find(std::uint32_t id) const;

    mutable std::mutex lock_;
    mutable std::shared_ptr<const TickCallbacks> tick_plan_;
    // Records stay where they are while others come and go, so the texts
    // handed to mods (data_dir) do not move.
    std::vector<std::unique_ptr<ModRecord>> mods_;
    std::uint32_t next_id_ = 0;
};

ModRegistry& mod_registry();

// The mod being served on this thread: set for the whole of a mod's
// larp_mod_main and of every callback into it, restored afterwards.
std::optional<std::uint32_t> current_mod();

class CurrentModScope {
public:
    explicit CurrentModScope(std::uint32_t id);
    ~CurrentModScope();
    CurrentModScope(const CurrentModScope&) = delete;
    CurrentModScope& operator=(const CurrentModScope&) = delete;

private:
    void* previous_;
};

}  // namespace zelk::host::mods
