// game_scarlett_master.exe, the stand-in: a small title that keeps every
// promise the host relies on from the real game (see README.md here), and
// plays the runner's DLL loader for the mods folder it is given.
#include "mod_loader.h"
#include "title_graphics.h"
#include "title_record.h"
#include "title_world.h"

#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"

#include <windows.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace stand_in {
namespace {

using zelk::platform::environment_variable;
using zelk::platform::utf8_from_wide;

// Changing one byte here gives a title with another digest that still runs:
// the host's "unsupported title build" case.
extern "C" __attribute__((used)) const char title_build_marker[] = "zelk stand-in title build marker: change a byte here";

nlohmann::json environment_value(const wchar_t* name) {
    if (auto value = environment_variable(name)) return utf8_from_wide(*value);
    return nullptr;
}

unsigned long environment_number(const wchar_t* name, unsigned long fallback) {
    if (auto value = environment_variable(name); value && !value->empty()) return std::wcstoul(value->c_str(), nullptr, 10);
    return fallback;
}

nlohmann::json watched_environment() {
    nlohmann::json values = nlohmann::json::object();
    for (const wchar_t* name : {L"LARP_MODS", L"LARP_MODS_DIR", L"ZELK_CLIENT_DLL", L"ZELK_HOST_LOG", L"LARP_GAME_EXE",
                                L"ZELK_RUNNER", L"LARP_CONTROL", L"LOCALAPPDATA"}) {
        values[utf8_from_wide(name)] = environment_value(name);
    }
    return values;
}

// A packer's late code: the TLS call site is in the file, but in memory it
// only appears after a while, so the host has to wait for it.
class LateTlsPatches {
public:
    explicit LateTlsPatches(std::chrono::milliseconds delay) {
        if (delay.count() == 0) {
            applied_ = true;
            return;
        }
        std::memcpy(original_, title_tls_call_site, sizeof original_);
        static constexpr unsigned char nine_byte_nop[] = {0x66, 0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00};
        static_assert(sizeof nine_byte_nop == TITLE_TLS_CALL_SITE_LENGTH);
        write(nine_byte_nop);
        record_event("tls_patches_held", {{"milliseconds", delay.count()}});
        std::thread([this, delay] {
            std::this_thread::sleep_for(delay);
            write(original_);
            applied_ = true;
            record_event("tls_patches_applied");
        }).detach();
    }
    bool applied() const { return applied_; }

private:
    static void write(const unsigned char (&bytes)[TITLE_TLS_CALL_SITE_LENGTH]) {
        DWORD old = 0;
        ::VirtualProtect(title_tls_call_site, TITLE_TLS_CALL_SITE_LENGTH, PAGE_EXECUTE_READWRITE, &old);
        std::memcpy(title_tls_call_site, bytes, TITLE_TLS_CALL_SITE_LENGTH);
        ::VirtualProtect(title_tls_call_site, TITLE_TLS_CALL_SITE_LENGTH, old, &old);
        ::FlushInstructionCache(::GetCurrentProcess(), title_tls_call_site, TITLE_TLS_CALL_SITE_LENGTH);
    }
    unsigned char original_[TITLE_TLS_CALL_SITE_LENGTH] = {};
    std::atomic<bool> applied_{false};
};

// The title's script thread: one script update per frame, when the frame
// loop says so.
class ScriptThreadRunner {
public:
    ScriptThreadRunner()
        : frame_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)), done_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
        thread_ = std::thread([this] {
            while (::WaitForSingleObject(frame_.get(), INFINITE) == WAIT_OBJECT_0 && !stopping_) {
                title_script_update();
                ::SetEvent(done_.get());
            }
        });
    }
    ~ScriptThreadRunner() {
        stopping_ = true;
        ::SetEvent(frame_.get());
        thread_.join();
    }
    ScriptThreadRunner(const ScriptThreadRunner&) = delete;
    ScriptThreadRunner& operator=(const ScriptThreadRunner&) = delete;

    void run_one_update() {
        ::SetEvent(frame_.get());
        ::WaitForSingleObject(done_.get(), 5000);
    }

private:
    zelk::platform::UniqueHandle frame_, done_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

bool file_exists(const std::filesystem::path& file) {
    std::error_code ignored;
    return std::filesystem::exists(file, ignored);
}

bool named_file_exists(const wchar_t* variable) {
    const auto file = environment_variable(variable);
    return file && !file->empty() && file_exists(*file);
}

bool stop_requested() { return named_file_exists(L"ZELK_STAND_IN_STOP_FILE"); }

// A title still loading: its scripts run only once the file that
// ZELK_STAND_IN_SCRIPTS_AFTER_FILE names exists (at once without it).
class ScriptsHold {
public:
    ScriptsHold() : released_(!environment_variable(L"ZELK_STAND_IN_SCRIPTS_AFTER_FILE")) {}
    bool released() {
        if (!released_ && named_file_exists(L"ZELK_STAND_IN_SCRIPTS_AFTER_FILE")) {
            released_ = true;
            record_event("scripts_released");
        }
        return released_;
    }

private:
    bool released_;
};

std::string offset_in_image(const char* place) {
    return fmt::format("{:#x}", reinterpret_cast<std::uintptr_t>(place) -
                                    reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr)));
}

// A title whose own crash filter is broken: whatever chains to it meets a
// fault inside a crash filter, of another kind than the crash it was for.
LONG WINAPI faulting_crash_filter(EXCEPTION_POINTERS*) {
    record_event("crash_filter_faulting", {{"offset", offset_in_image(title_filter_fault_site)}});
    return title_filter_fault();
}

int run_title() {
    // First of all, as a game's crash reporter: before any DLL of the mods
    // folder can set a filter of its own.
    if (environment_number(L"ZELK_STAND_IN_FAULTING_CRASH_FILTER", 0) == 1)
        ::SetUnhandledExceptionFilter(faulting_crash_filter);
    open_record();
    const auto* image = reinterpret_cast<const unsigned char*>(::GetModuleHandleW(nullptr));
    // What the host changes in the process's environment later shows as it
    // happens, so a test can end on it even when the host logs nowhere.
    nlohmann::json environment = watched_environment();
    record_event("started", {{"pid", ::GetCurrentProcessId()},
                             {"command_line", utf8_from_wide(::GetCommandLineW())},
                             {"image_base", fmt::format("{:#x}", reinterpret_cast<std::uintptr_t>(image))},
                             {"tls_index", _tls_index},
                             {"environment", environment}});
    record_event("native_handlers",
                 {{"offsets", native_handler_offsets(reinterpret_cast<std::uintptr_t>(image))}});
    if (_tls_index != TITLE_TLS_SLOT) {
        record_event("broken", {{"reason", fmt::format("the TLS slot is {}, the code reads slot {}", _tls_index,
                                                       TITLE_TLS_SLOT)}});
        return 3;
    }
    start_world();
    LateTlsPatches patches(std::chrono::milliseconds(environment_number(L"ZELK_STAND_IN_TLS_PATCH_DELAY_MS", 0)));
    TitleScreen screen;
    // A game whose DLLs come after its first frame: its swap chain is older
    // than every hook of theirs. With a screen file, the frames after the
    // first wait for it, as a game that loads for a while.
    const bool swap_chain_first = environment_number(L"ZELK_STAND_IN_SWAP_CHAIN_FIRST", 0) == 1;
    const ScreenSettings screen_settings = screen_settings_from_environment();
    if (swap_chain_first) {
        auto first = screen_settings;
        first.screen_file.reset();
        screen.create(first);
        screen.present(0);
    }
    load_mods(loader_settings_from_environment());
    if (!swap_chain_first) screen.create(screen_settings);
    ScriptThreadRunner scripts;
    ScriptsHold scripts_hold;

    const auto started = std::chrono::steady_clock::now();
    const auto time_limit = std::chrono::seconds(environment_number(L"ZELK_STAND_IN_SECONDS", 60));
    const unsigned long frame_limit = environment_number(L"ZELK_STAND_IN_FRAMES", 0);
    unsigned long long frame = 0;
    const char* reason = "time limit";
    for (;;) {
        if (nlohmann::json now = watched_environment(); now != environment) {
            environment = std::move(now);
            record_event("environment_changed", {{"environment", environment}});
        }
        if (!screen.pump_messages()) {
            reason = "window closed";
            break;
        }
        if (stop_requested()) {
            reason = "stop file";
            break;
        }
        if (named_file_exists(L"ZELK_STAND_IN_CRASH_FILE")) {
            // Where its bug lies, for the host's crash record to be held to.
            record_event("crashing", {{"offset", offset_in_image(title_crash_site)}});
            title_crash();
        }
        if (std::chrono::steady_clock::now() - started >= time_limit) break;
        if (frame_limit != 0 && frame >= frame_limit) {
            reason = "frame limit";
            break;
        }
        // The scripts run once the code is complete.
        if (patches.applied() && scripts_hold.released()) scripts.run_one_update();
        if (!swap_chain_first || !screen_settings.screen_file || file_exists(*screen_settings.screen_file))
            screen.present(frame);
        ++frame;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    record_event("exit", {{"reason", reason},
                          {"frames", frame},
                          {"frames_presented", screen.frames_presented()},
                          {"script_updates", script_updates_run()},
                          {"environment", watched_environment()}});
    return 0;
}

}  // namespace
}  // namespace stand_in

int main() { return stand_in::run_title(); }
