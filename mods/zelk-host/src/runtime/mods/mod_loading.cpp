#include "runtime/mods/mod_loading.h"

#include "runtime/mods/api_table.h"
#include "runtime/mods/bare_content.h"
#include "runtime/mods/mod_calls.h"
#include "runtime/mods/mod_files.h"
#include "runtime/mods/mod_registry.h"
#include "vesk/gpu/typed_text.h"
#include "vesk/hle/input_snapshot.h"
#include "zelk/host_log/host_log.h"
#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/path_text.h"
#include "zelk/text/windows_path.h"

#include <windows.h>

#include <fmt/format.h>

#include <atomic>
#include <expected>

namespace zelk::host::mods {
namespace {

constexpr std::string_view mods_target = "zelk_host::mods";

std::atomic<std::uint32_t> copies_made{0};

// A relative LOCALAPPDATA counts as none: it would put the copies that the
// game runs under whatever folder is current.
std::filesystem::path base_folder() {
    if (auto local = platform::environment_variable(L"LOCALAPPDATA"); local && text::is_absolute_windows_path(*local))
        return *local;
    std::error_code ignored;
    return std::filesystem::temp_directory_path(ignored);
}

void release_module(void* module) { ::FreeLibrary(static_cast<HMODULE>(module)); }

std::filesystem::path with_extension(std::filesystem::path path, const wchar_t* extension) {
    return path.replace_extension(extension);
}

// A copy keeps the attributes of its source: one of a read-only DLL could
// never be deleted again.
void make_writable(const std::filesystem::path& file) {
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        ::SetFileAttributesW(file.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

void delete_copy(const std::filesystem::path& file) {
    make_writable(file);
    ::DeleteFileW(file.c_str());
}

void delete_copies(const std::filesystem::path& copy) {
    delete_copy(copy);
    delete_copy(with_extension(copy, L".pdb"));
}

// The DLL and, when there is one, its PDB, both writable.
std::expected<void, std::string> copy_mod_files(const std::filesystem::path& source, const std::filesystem::path& copy) {
    if (!::CopyFileW(source.c_str(), copy.c_str(), FALSE)) return std::unexpected(platform::last_error_text());
    make_writable(copy);
    const auto symbols = with_extension(copy, L".pdb");
    if (::CopyFileW(with_extension(source, L".pdb").c_str(), symbols.c_str(), FALSE)) make_writable(symbols);
    return {};
}

// The copy lies in the copies folder, the mod's own DLLs beside its source:
// the DLLs it imports are looked for in its source's folder and the system
// folder, never in the title's folder or the current one. A DLL of that
// name already loaded in the process (the title's, another mod's) is used
// as it is, as Windows always does. The folder is searched only for this
// load; loads are made one at a time (mod_changes_lock).
std::expected<ModModule, std::string> load_copy(const std::filesystem::path& copy, const std::filesystem::path& source) {
    const auto folder = text::windows_parent_folder(source);
    if (!folder) return std::unexpected(std::string("its folder is not known"));
    const DLL_DIRECTORY_COOKIE searched = ::AddDllDirectory(folder->c_str());
    if (searched == nullptr)
        return std::unexpected(fmt::format("its folder is not searched for its DLLs ({})", platform::last_error_text()));
    ModModule module(
        ::LoadLibraryExW(copy.c_str(), nullptr, LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_SYSTEM32),
        release_module);
    const DWORD error = ::GetLastError();
    ::RemoveDllDirectory(searched);
    if (module.get() == nullptr)
        // The system's text may name the file it is about ("Bad EXE format for %1.").
        return std::unexpected(fmt::format("LoadLibrary failed ({})",
                                           platform::windows_error_text(error, {text::utf8_of_path(copy.filename())})));
    return module;
}

// "." and ".." (from ..dll and ...dll), and any other name of dots and
// spaces alone, would make the data folder mods-data itself or the folder
// above it.
bool refused_for_its_name(const std::filesystem::path& source, const std::string& name, const ModFolders& folders) {
    if (names_a_folder_of_its_own(name)) return false;
    host_log::warn(mods_target, fmt::format("mods: {} skipped: its mod name `{}` would put its data folder outside {}",
                                            text::utf8_of_path(source), name, text::utf8_of_path(folders.data)));
    return true;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

FileTime file_time_of(const FILETIME& time) {
    return FileTime((static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

struct Listing {
    std::vector<FolderEntry> entries;
    std::optional<DWORD> failure;  // the system's error code
    bool missing = false;          // no such folder
};

Listing list_folder(const std::filesystem::path& folder) {
    Listing listing;
    WIN32_FIND_DATAW found{};
    platform::UniqueFindHandle search(::FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &found,
                                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!search) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return listing;  // a folder with nothing in it
        // No such folder, or something that is no folder (which cannot be read).
        if ((error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY) &&
            ::GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
            listing.missing = true;
        }
        listing.failure = error;
        return listing;
    }
    do {
        const std::wstring_view name(found.cFileName);
        if (name == L"." || name == L"..") continue;
        const bool regular = (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
        listing.entries.push_back({std::filesystem::path(name), regular, file_time_of(found.ftLastWriteTime)});
    } while (::FindNextFileW(search.get(), &found));
    if (const DWORD error = ::GetLastError(); error != ERROR_NO_MORE_FILES) listing.failure = error;
    return listing;
}

void add_listed(const std::filesystem::path& folder, const std::vector<FolderEntry>& entries,
                std::vector<ScannedFile>& files) {
    for (const auto& entry : entries) files.push_back({folder / entry.name, entry.written});
}

}  // namespace

ModFolders mod_folders(const std::filesystem::path& mods_folder) {
    const auto larp = base_folder() / L"larp";
    return {mods_folder, larp / L"cache" / L"mod-copies", larp / L"mods-data"};
}

std::filesystem::path console_data_folder() { return base_folder() / L"larp" / L"data"; }

std::mutex& mod_changes_lock() {
    static auto* const lock = new std::mutex;
    return *lock;
}

std::optional<std::uint32_t> load_mod(const std::filesystem::path& source, const ModFolders& folders) {
    const std::string name = mod_name_of(source.filename());
    const auto refuse = [&](const std::string& reason) -> std::optional<std::uint32_t> {
        host_log::warn(mods_target, fmt::format("mods: {} not loaded: {}", name, reason));
        return std::nullopt;
    };
    if (refused_for_its_name(source, name, folders)) return std::nullopt;
    std::error_code error;
    std::filesystem::create_directories(folders.copies, error);
    if (error) return refuse(fmt::format("no folder for its copy ({})", platform::error_code_text(error)));

    // Taken before the copy: a write while it is copied shows as a change later.
    const auto written = last_write_of(source);
    const auto copy = folders.copies / platform::wide_from_utf8(fmt::format("{}-{}-{}.dll", name, ::GetCurrentProcessId(),
                                                                           copies_made.fetch_add(1)));
    if (auto copied = copy_mod_files(source, copy); !copied) return refuse(fmt::format("not copied ({})", copied.error()));

    auto loaded = load_copy(copy, source);
    if (!loaded) {
        delete_copies(copy);
        return refuse(loaded.error());
    }
    ModModule module = std::move(*loaded);
    const auto entry = reinterpret_cast<LarpModMain>(
        reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module.get()), "larp_mod_main")));
    if (entry == nullptr) {
        module.reset();
        delete_copies(copy);
        return refuse("no export larp_mod_main");
    }

    const auto data_folder = folders.data / platform::wide_from_utf8(name);
    std::filesystem::create_directories(data_folder, error);
    ModRecord record;
    record.name = name;
    record.source_path = source;
    record.copy_path = copy;
    record.module = std::move(module);
    record.source_written = written.value_or(FileTime{});
    record.data_folder = text::utf8_of_path(data_folder);
    record.in_entry = true;
    const auto id = mod_registry().add(std::move(record));
    // A fault in its entry leaves no record (the ERROR line says why); its
    // DLL stays loaded and its copy with it.
    if (!call_mod_main(id, entry, mod_api_table())) return std::nullopt;
    mod_registry().change(id, [](ModRecord& mod) { mod.in_entry = false; });

    for (const auto& state : mod_registry().states()) {
        if (state.id != id) continue;
        host_log::info(mods_target, fmt::format("mods: loaded {} ({} ticks, {} commands{})", name, state.ticks,
                                                state.commands.size(),
                                                state.commands.empty() ? "" : ": " + joined(state.commands)));
    }
    return id;
}

bool unload_mod(std::uint32_t id) {
    auto record = mod_registry().remove(id);
    if (!record) return false;
    // A stopped mod's DLL, or one whose unload faulted, stays loaded.
    const bool may_free = run_unload_callbacks(*record);
    // What the mod held is let go with it.
    if (record->capture_input) vesk::hle::input_holders().remove();
    if (record->want_text) vesk::gpu::typed_text().remove_wanter();
    if (record->bare_content) update_bare_content();
    if (may_free) record->module.reset();
    else keep_loaded(std::move(record->module));
    delete_copies(record->copy_path);
    host_log::info(mods_target, fmt::format("mods: unloaded {}", record->name));
    return true;
}

void delete_old_copies(const ModFolders& folders) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folders.copies, error), end; !error && entry != end;
         entry.increment(error)) {
        delete_copy(entry->path());
    }
}

ModScan scan_mods(const std::filesystem::path& mods_folder) {
    ModScan scan;
    scan.taken = file_time_now();
    const auto warn_unread = [&](const std::filesystem::path& folder, DWORD error) {
        host_log::warn(mods_target, fmt::format("mods: folder {} not read: {}", text::utf8_of_path(folder),
                                                platform::windows_error_text(error)));
        scan.complete = false;
    };
    const auto first = list_folder(mods_folder);
    if (first.failure) warn_unread(mods_folder, *first.failure);
    add_listed(mods_folder, client_modules(first.entries), scan.files);

    // A mods folder without zelk-mods is complete as it is.
    const auto others = mods_folder / L"zelk-mods";
    const auto second = list_folder(others);
    if (second.missing) return scan;
    if (second.failure) warn_unread(others, *second.failure);
    add_listed(others, other_mods(second.entries), scan.files);
    return scan;
}

FileTime file_time_now() {
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    return file_time_of(now);
}

std::optional<FileTime> last_write_of(const std::filesystem::path& file) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    return file_time_of(data.ftLastWriteTime);
}

}  // namespace zelk::host::mods
