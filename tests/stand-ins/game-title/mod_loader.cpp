/*
 * Turns environment variables into loader settings, picks one mods folder and loads its DLLs in
 * name order. The title first builds a LoaderSettings and then passes it to load_mods, which
 * stamps the size and version into one shared API table before it loads anything. Depending on the
 * settings, each DLL gets a pointer to that table while the loader lock is held, later from a
 * detached thread, or not at all. Outcomes go to the title's record as events, so the record must
 * be open before load_mods runs.
 */
#include "mod_loader.h"

#include "title_record.h"

#include "larp/mod_api.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/path_text.h"
#include "zelk/text/utf.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>

namespace stand_in {
namespace {

using zelk::text::utf8_of_path;
using zelk::platform::environment_variable;

// The loader's own table: every entry there and doing nothing; only its
// header tells the host that a runner owns the API.
void api_log(const char*, const char*) {}
void api_on_tick(LarpTickCallback, void*) {}
// Returns 0 without writing through the result pointer, so a caller's buffer keeps what it held.
uint64_t api_invoke(uint64_t, const uint64_t*, uint32_t, uint64_t*) { return 0; }
bool api_key(uint32_t) { return false; }
bool api_has_native(uint64_t) { return false; }
uint64_t api_tick_count() { return 0; }
void api_on_command(const char*, LarpCommandCallback, void*) {}
void api_text(const char*) {}
bool api_set_panel(uint32_t, uint16_t, const LarpPanelRow*, uint32_t) { return false; }
void api_clear_panel(uint32_t) {}
void api_notify(const char*, uint32_t) {}
void api_switch(bool) {}
// Reports that there is no snapshot and leaves the caller's state struct unwritten.
uint8_t api_pad_state(LarpPadState*) { return LARP_PAD_STATE_NO_SNAPSHOT; }
bool api_pad_pressed(uint32_t) { return false; }
const char* api_data_dir() { return ""; }
void api_on_unload(LarpUnloadCallback, void*) {}
double api_seconds() { return 0; }
void api_on_script_start(LarpScriptStartCallback, void*) {}
uint32_t api_typed(uint32_t*, uint32_t) { return 0; }

// Not const, because load_mods overwrites size and version. It has static storage since DLLs are
// handed its address, not a copy. Entries with the same signature share a stub, as key_pressed and
// key_down do.
LarpModApi loader_table = {
    .size = LARP_MOD_API_SIZE,
    .version = LARP_MOD_API_VERSION,
    .log = api_log,
    .on_tick = api_on_tick,
    .invoke = api_invoke,
    .key_pressed = api_key,
    .key_down = api_key,
    .has_native = api_has_native,
    .tick_count = api_tick_count,
    .on_command = api_on_command,
    .reply = api_text,
    .set_panel = api_set_panel,
    .clear_panel = api_clear_panel,
    .notify = api_notify,
    .capture_input = api_switch,
    .pad_state = api_pad_state,
    .pad_pressed = api_pad_pressed,
    .data_dir = api_data_dir,
    .on_unload = api_on_unload,
    .seconds = api_seconds,
    .on_script_start = api_on_script_start,
    .bare_content = api_switch,
    .want_text = api_switch,
    .typed = api_typed,
};

// An export as the function type it has (FARPROC says nothing of it).
template <typename Function>
Function procedure(HMODULE module, const char* name) {
    // The step through void* keeps compilers from warning about a cast between unrelated function
    // types. A missing export stays null, which callers must test before calling.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// The error_code overload makes a missing or unreadable path answer false instead of throwing.
bool is_file(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

bool holds_zelk_module(const std::filesystem::path& folder) {
    return is_file(folder / L"zelk.dll") || is_file(folder / L"zelk_host.dll");
}

// Lists the folder itself, not its subfolders. A folder that can't be opened gives an empty list,
// and an error midway ends the walk with what was found so far.
std::vector<std::filesystem::path> dlls_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> dlls;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const auto name = zelk::text::lower_ascii(zelk::platform::utf8_from_wide(it->path().filename().native()));
        // The name is already in lower case, so "Mod.DLL" matches; the length test leaves out a
        // file called just ".dll".
        if (name.size() > 4 && name.ends_with(".dll") && is_file(it->path())) dlls.push_back(it->path());
    }
    // Directory iteration has no specified order, so sorting by lower-cased name makes the load
    // order repeatable: "a.dll" comes before "B.dll".
    std::sort(dlls.begin(), dlls.end(), [](const auto& a, const auto& b) {
        return zelk::text::lower_ascii(zelk::platform::utf8_from_wide(a.filename().native())) <
               zelk::text::lower_ascii(zelk::platform::utf8_from_wide(b.filename().native()));
    });
    return dlls;
}

// Two passes, so a Zelk module outranks position in the list: of folders A and B, where only B
// holds zelk.dll, B is chosen. Without such a module the first folder that exists wins, and if
// none exists the result is empty.
std::optional<std::filesystem::path> folder_to_load(const std::vector<std::filesystem::path>& folders) {
    for (const auto& folder : folders)
        if (holds_zelk_module(folder)) return folder;
    for (const auto& folder : folders) {
        std::error_code ignored;
        if (std::filesystem::is_directory(folder, ignored)) return folder;
    }
    return std::nullopt;
}

// Calls the DLL's entry on the current thread, which for AtLoad still holds the loader lock. A DLL
// without the export is only noted in the record and stays loaded.
void offer_table(HMODULE module, const std::filesystem::path& dll) {
    const auto entry = procedure<LarpModMain>(module, "larp_mod_main");
    if (!entry) {
        record_event("api_not_offered", {{"dll", utf8_of_path(dll)}, {"reason", "no export larp_mod_main"}});
        return;
    }
    record_event("api_offered",
                 {{"dll", utf8_of_path(dll)}, {"size", loader_table.size}, {"version", loader_table.version}});
    entry(&loader_table);
}

// The loader lock keeps the DLL's own threads from starting until the table
// was offered, as with loaders that call larp_mod_main straight after loading.
class LoaderLock {
public:
    // Both functions are looked up at run time in ntdll. A status of zero or above means success,
    // and the cookie it yields is needed to unlock. If a lookup or the locking fails, held_ stays
    // false and loading goes on without the lock. The lock can be taken again by its owner, so
    // LoadLibraryW works while it is held.
    LoaderLock() {
        const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        lock_ = procedure<Lock>(ntdll, "LdrLockLoaderLock");
        unlock_ = procedure<Unlock>(ntdll, "LdrUnlockLoaderLock");
        if (lock_ && unlock_ && lock_(0, nullptr, &cookie_) >= 0) held_ = true;
    }
    ~LoaderLock() {
        if (held_) unlock_(0, cookie_);
    }
    // A copy would release the same cookie a second time.
    LoaderLock(const LoaderLock&) = delete;
    LoaderLock& operator=(const LoaderLock&) = delete;

private:
    using Lock = LONG(WINAPI*)(ULONG, ULONG*, ULONG_PTR*);
    using Unlock = LONG(WINAPI*)(ULONG, ULONG_PTR);
    Lock lock_ = nullptr;
    Unlock unlock_ = nullptr;
    ULONG_PTR cookie_ = 0;
    bool held_ = false;
};

// Empty and relative values count as unset, so the caller moves on to its next source.
std::optional<std::filesystem::path> absolute_from_environment(const wchar_t* name) {
    auto value = environment_variable(name);
    if (!value || value->empty()) return std::nullopt;
    std::filesystem::path path(*value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

}  // namespace

LoaderSettings loader_settings_from_environment() {
    LoaderSettings settings;
    // Once this variable is set it alone decides, even if no entry is usable. Relative and empty
    // entries are dropped: "C:\a;mods;;D:\b" gives C:\a and D:\b, in that order.
    if (auto listed = environment_variable(L"ZELK_STAND_IN_MODS_FOLDERS")) {
        std::wstring rest = *listed;
        while (!rest.empty()) {
            const auto end = rest.find(L';');
            std::filesystem::path folder(rest.substr(0, end));
            if (folder.is_absolute()) settings.folders.push_back(folder);
            // The last entry has no semicolon after it, so the rest becomes empty and the loop
            // ends.
            rest = end == std::wstring::npos ? L"" : rest.substr(end + 1);
        }
    } else if (auto mods = absolute_from_environment(L"LARP_MODS")) {
        settings.folders.push_back(*mods);
    } else if (auto mods_dir = absolute_from_environment(L"LARP_MODS_DIR")) {
        settings.folders.push_back(*mods_dir);
    } else {
        wchar_t self[MAX_PATH];
        ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        settings.folders.push_back(std::filesystem::path(self).parent_path() / L"mods");
    }
    const std::wstring offer = environment_variable(L"ZELK_STAND_IN_OFFER_API").value_or(L"");
    if (offer == L"at-load") {
        settings.offer = ApiOffer::AtLoad;
    } else if (offer.starts_with(L"after:")) {
        settings.offer = ApiOffer::AfterDelay;
        // Skips the six characters of "after:", so "after:250" waits 250 ms; text without digits
        // there gives 0. Any offer value that matches neither form leaves the default, None.
        settings.offer_delay = std::chrono::milliseconds(std::wcstoul(offer.c_str() + 6, nullptr, 10));
    }
    if (auto size = environment_variable(L"ZELK_STAND_IN_API_SIZE"))
        settings.api_size = static_cast<std::uint32_t>(std::wcstoul(size->c_str(), nullptr, 10));
    if (auto version = environment_variable(L"ZELK_STAND_IN_API_VERSION"))
        settings.api_version = static_cast<std::uint32_t>(std::wcstoul(version->c_str(), nullptr, 10));
    return settings;
}

void load_mods(const LoaderSettings& settings) {
    // Must come before the first load, because a DLL may read both fields as soon as it is offered
    // the table.
    loader_table.size = settings.api_size;
    loader_table.version = settings.api_version;
    const auto folder = folder_to_load(settings.folders);
    if (!folder) {
        record_event("mods_folder", {{"folder", nullptr}});
        return;
    }
    record_event("mods_folder", {{"folder", utf8_of_path(*folder)}});
    std::vector<std::pair<HMODULE, std::filesystem::path>> loaded;
    for (const auto& dll : dlls_in(*folder)) {
        HMODULE module = nullptr;
        if (settings.offer == ApiOffer::AtLoad) {
            // The lock spans both the load and the offer. A thread the DLL starts from DllMain
            // needs this lock before it can run its own code, so it can't get ahead of the offer.
            // The lock is released at the end of this block.
            LoaderLock lock;
            module = ::LoadLibraryW(dll.c_str());
            if (module) offer_table(module, dll);
        } else {
            module = ::LoadLibraryW(dll.c_str());
        }
        // One DLL that fails to load is recorded and passed over; the others still get their turn.
        if (!module) {
            record_event("load_failed", {{"dll", utf8_of_path(dll)}, {"error", zelk::platform::last_error_text()}});
            continue;
        }
        // Mods stay loaded for the life of the game, as with every runner.
        record_event("loaded", {{"dll", utf8_of_path(dll)}});
        loaded.emplace_back(module, dll);
    }
    if (settings.offer == ApiOffer::AfterDelay) {
        // The thread outlives this call, so it captures copies of the module list and the delay
        // rather than references to them.
        std::thread([loaded, delay = settings.offer_delay] {
            std::this_thread::sleep_for(delay);
            for (const auto& [module, dll] : loaded) offer_table(module, dll);
        }).detach();
    }
}

}  // namespace stand_in
