/*
 * Keeps the loaded mods in step with the files in the mods folder: the first load at start, the
 * changes a scan found, and reloads asked for by command. Each of these entry points holds
 * mod_changes_lock for its whole run, so unloads and loads from two of them do not mix; apply_scan
 * gives up if the lock is taken, the others wait. All loads go through load_noting_failure, which
 * keeps the shared failed_loads map up to date. The loops that unload mods walk a copy from
 * states(), so the registry may change under them.
 */
#include "runtime/mods/mod_reload.h"

#include "runtime/mods/mod_files.h"
#include "runtime/mods/mod_registry.h"
#include "zelk/host_log/host_log.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/path_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace zelk::host::mods {
namespace {

constexpr std::string_view mods_target = "zelk_host::mods";

// Files that did not load, with their last write then: without this a DLL
// that cannot load would be copied, loaded and warned about every 30 ticks.
std::map<std::filesystem::path, FileTime>& failed_loads() {
    // Never freed, so it outlives static destruction. It has no lock of its own: the callers hold
    // mod_changes_lock.
    static auto* const failed = new std::map<std::filesystem::path, FileTime>;
    return *failed;
}

// Loads and keeps note of a failure.
bool load_noting_failure(const std::filesystem::path& source, const ModFolders& folders) {
    // Read before the load. If the file is written during the attempt, the noted time is the older
    // one, the next scan shows another time, and the file is tried again.
    const auto written = last_write_of(source).value_or(FileTime{});
    if (load_mod(source, folders)) {
        failed_loads().erase(source);
        return true;
    }
    failed_loads()[source] = written;
    return false;
}

// Compares for equality, so a file replaced by one with an older time is tried again too.
bool failed_unchanged(const ScannedFile& file) {
    const auto failed = failed_loads().find(file.path);
    return failed != failed_loads().end() && failed->second == file.written;
}

}  // namespace

std::size_t load_scanned_mods(const ModFolders& folders) {
    std::lock_guard changes(mod_changes_lock());
    std::size_t loaded = 0;
    for (const auto& file : scan_mods(folders.mods).files)
        if (load_noting_failure(file.path, folders)) ++loaded;
    return loaded;
}

std::optional<std::vector<std::string>> apply_scan(const ModScan& scan, const ModFolders& folders) {
    std::unique_lock changes(mod_changes_lock(), std::try_to_lock);
    // An empty optional says that the scan was not applied; an empty list says that it was and
    // nothing had changed.
    if (!changes.owns_lock()) return std::nullopt;
    if (!scan.complete) {
        host_log::warn(mods_target, fmt::format("mods: the scan of {} was incomplete; no mod is unloaded this time",
                                                text::utf8_of_path(folders.mods)));
    }
    std::vector<std::string> lines;
    // Taken once for both loops. A mod whose reload fails in the first loop still counts as known
    // in the second, so its file is not tried twice in one scan.
    const auto loaded = mod_registry().states();
    for (const auto& mod : loaded) {
        const auto scanned = std::find_if(scan.files.begin(), scan.files.end(),
                                          [&](const ScannedFile& file) { return file.path == mod.source_path; });
        if (scanned == scan.files.end()) {
            // A file missing from an incomplete scan may still be there, so its mod stays.
            if (!scan.complete) continue;
            unload_mod(mod.id);
            lines.push_back(reload_line(ReloadResult::UnloadedGone, mod.name));
            continue;
        }
        if (!has_settled_change(mod.source_written, scanned->written, scan.taken)) continue;
        unload_mod(mod.id);
        // After a failure the mod is no longer loaded. Later scans see its file as a new one, and
        // failed_unchanged holds it back until its time changes.
        const bool reloaded = load_noting_failure(mod.source_path, folders);
        lines.push_back(reload_line(ReloadResult::Reloaded, mod.name, !reloaded));
    }
    for (const auto& file : scan.files) {
        const bool known = std::any_of(loaded.begin(), loaded.end(), [&](const ModState& mod) { return mod.source_path == file.path; });
        if (known || failed_unchanged(file)) continue;
        const bool loaded_now = load_noting_failure(file.path, folders);
        lines.push_back(reload_line(ReloadResult::Loaded, mod_name_of(file.path.filename()), !loaded_now));
    }
    return lines;
}

CommandAnswer reload_all_mods(const ModFolders& folders) {
    std::lock_guard changes(mod_changes_lock());
    std::vector<std::string> details;
    std::size_t reloaded = 0;
    // Each mod is unloaded and loaded before the next one's turn. With three mods of which one
    // fails, the answer is an error, "2 of 3 mods reloaded", with a detail line for each.
    for (const auto& mod : mod_registry().states()) {
        unload_mod(mod.id);
        const bool loaded = load_noting_failure(mod.source_path, folders);
        if (loaded) ++reloaded;
        details.push_back(fmt::format("reloaded {}{}", mod.name, loaded ? "" : " (failed; see the log)"));
    }
    const std::size_t count = details.size();
    if (reloaded != count)
        return CommandAnswer::error(fmt::format("{} of {} mods reloaded", reloaded, count), std::move(details));
    return CommandAnswer::ok(fmt::format("{} mods reloaded", count), std::move(details));
}

CommandAnswer reload_mod_named(std::string_view name, const ModFolders& folders) {
    std::lock_guard changes(mod_changes_lock());
    const auto id = mod_registry().id_named(name);
    if (!id) return CommandAnswer::error(fmt::format("no mod `{}` loaded", name));
    std::filesystem::path source;
    std::string loaded_name;
    // Path and name are copied out now, because the record is gone after unload_mod and both are
    // still needed for the load and the answer.
    for (const auto& mod : mod_registry().states()) {
        if (mod.id != *id) continue;
        source = mod.source_path;
        loaded_name = mod.name;
    }
    unload_mod(*id);
    if (!load_noting_failure(source, folders))
        return CommandAnswer::error(fmt::format("mod {} unloaded; loading it again failed (see the log)", loaded_name));
    return CommandAnswer::ok(fmt::format("mod {} reloaded", loaded_name));
}

}  // namespace zelk::host::mods
