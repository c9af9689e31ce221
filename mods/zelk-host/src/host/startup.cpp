#include "host/startup.h"

#include "host/client_location.h"
#include "host/crash_record.h"
#include "host/host_state.h"
#include "host/image_wait.h"
#include "host/title_check.h"
#include "runtime/mods/command_answers.h"
#include "runtime/mods/mods_runtime.h"
#include "runtime/world/title_hooks.h"
#include "vesk/gpu/frame_hooks.h"
#include "vesk/hle/control_file_reader.h"
#include "vesk/hle/input_watcher.h"
#include "zelk/host_log/host_log.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/path_text.h"
#include "zelk/text/windows_path.h"

#include <fmt/format.h>

#include <expected>
#include <optional>
#include <string>

namespace zelk::host {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view target = "zelk_host::host";
constexpr std::string_view control_target = "larp::control";
constexpr auto image_wait_limit = 300s;
constexpr auto image_wait_poll = 20ms;
constexpr auto not_running_notice_time = 20s;

// The log the host writes, as the player's notice names it.
struct OpenedLog {
    std::filesystem::path path;
    bool opened = false;
};

std::optional<std::filesystem::path> module_path(HMODULE module) {
    wchar_t buffer[1024];
    const DWORD length = ::GetModuleFileNameW(module, buffer, 1024);
    if (length == 0 || length >= 1024) return std::nullopt;
    return std::filesystem::path(std::wstring(buffer, length));
}

std::filesystem::path log_file_path(const std::filesystem::path& host_folder) {
    // A relative value counts as not set, as for every path from the environment.
    if (auto named = platform::environment_variable(L"ZELK_HOST_LOG"); named && text::is_absolute_windows_path(*named))
        return *named;
    return host_folder / L"zelk-host.log";
}

void log_not_installed(const std::string& reason) {
    host_log::error(target, fmt::format("host: not installed: {}", reason));
}

// Start-up ended with the frame hooks in place but no Zelk: the player reads
// why in the game's frames, and the runner's console hears it. A mods
// runtime that got as far as loading mods follows the control file already
// (it takes the console before it loads them): its interpreter answers as
// ever. Before that the host answers, with help as the interpreter gives it.
// A runner that offers the API by now runs Zelk itself.
void say_zelk_is_not_running(const std::string& reason, const OpenedLog& log) {
    if (runner_owns_api()) return;
    const std::string log_path = text::utf8_of_path(log.path);
    vesk::gpu::notify_from_next_frame(
        {fmt::format("Zelk is not running: {}", reason),
         log.opened ? fmt::format("See the host log: {}", log_path)
                    : fmt::format("The host log could not be written: {}", log_path)},
        not_running_notice_time);
    if (!mods::mods_loaded()) {
        vesk::hle::set_control_handler([reason](const vesk::hle::ControlCommand& command) {
            for (const auto& line : mods::answer_lines(command.id, mods::not_running_answer(command.command, reason)))
                host_log::info(control_target, line);
        });
    }
    vesk::hle::start_control_reader();
}

// Steps from the title's file to the running mods; an error ends them.
std::expected<void, std::string> install_into_title(const std::filesystem::path& client_folder) {
    // A command line that cannot be split names no title; the variable may.
    auto title_path = title_file_path(platform::environment_variable(L"LARP_GAME_EXE"),
                                      platform::process_arguments().value_or(std::vector<std::wstring>{}));
    if (!title_path) return std::unexpected(title_path.error());
    auto title = verify_title(*title_path);
    if (!title) return std::unexpected(title.error());
    host_log::info(target, "host: title verified; looking for its executable image",
                   {{"title", text::utf8_of_path(title->path)},
                    {"timestamp", std::to_string(title->headers.time_date_stamp)},
                    {"image_size", std::to_string(title->headers.size_of_image)}});

    auto image = wait_for_title_image(title->headers, image_wait_limit, image_wait_poll);
    if (!image) {
        if (image.error() == ImageWaitEnd::RunnerOwnsApi) {
            host_log::info(target,
                           "host: existing mod API v4 runner owns Zelk initialization; no bridge title hooks installed");
            return {};
        }
        return std::unexpected(std::string("the executable title image and TLS patches were not ready within five minutes"));
    }
    set_title_tls_index(image->tls_index);
    host_log::info(target, fmt::format("host: executable title image found at {:#x}", image->base),
                   {{"tls_index", std::to_string(image->tls_index)}});

    // From here the host runs mods in the game: a crash names its culprit.
    install_crash_record();
    ::SetEnvironmentVariableW(L"LARP_MODS", client_folder.c_str());
    world::install_title_hooks(title->record, image->base);
    if (auto started = mods::start_mods_runtime(title->blake3, image->base, title->path); !started) {
        return std::unexpected(started.error());
    }
    vesk::hle::start_input_watcher();
    vesk::gpu::start_overlay();
    host_log::info(target, "host: installed");
    return {};
}

void start_up(HMODULE host_module) {
    const auto host_path = module_path(host_module);
    if (!host_path || !host_path->has_parent_path() || host_path->parent_path() == *host_path) return;
    const auto host_folder = host_path->parent_path();

    OpenedLog log{log_file_path(host_folder)};
    log.opened = host_log::open_log_file(log.path);
    host_log::info(target, "host: Zelk mod API bridge (Neo/stock DLL loaders)",
                   {{"version", std::to_string(offered_api_version)}, {"size", std::to_string(offered_api_size)}});
    host_log::info(target, "host: DLL loaded; locating Zelk client", {{"module", text::utf8_of_path(*host_path)}});

    if (runner_owns_api()) {
        host_log::info(target, "host: existing mod API v4 runner owns Zelk initialization; bridge standing by");
        return;
    }
    const auto client_folder = find_client_folder(host_folder, platform::environment_variable(L"ZELK_CLIENT_DLL"));
    if (!client_folder) {
        log_not_installed(client_folder.error());
        return;
    }
    host_log::info(target, "host: client found; waiting for the title and TLS patches",
                   {{"folder", text::utf8_of_path(*client_folder)}});
    vesk::gpu::start_frame_hooks();

    if (auto installed = install_into_title(*client_folder); !installed) {
        // First: a console line written once the runner reads the line below
        // is answered.
        say_zelk_is_not_running(installed.error(), log);
        log_not_installed(installed.error());
    }
}

}  // namespace

void run_startup(HMODULE host_module) noexcept {
    try {
        start_up(host_module);
    } catch (const std::exception& failure) {
        // Out of memory or the like: the game goes on without mods.
        try {
            log_not_installed(failure.what());
        } catch (...) {
        }
    } catch (...) {
    }
}

}  // namespace zelk::host
