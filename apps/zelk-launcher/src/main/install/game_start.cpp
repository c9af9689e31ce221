#include "main/install/game_start.h"

#include "main/entry/report_status.h"
#include "main/install/game_environment.h"
#include "main/install/process_start.h"
#include "main/install/windows_command_line.h"
#include "runners/launcher_environment.h"
#include "runners/runner_paths.h"
#include "zelk/platform/file_kind.h"
#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/path_text.h"
#include "zelk/text/windows_argument.h"
#include "zelk/text/windows_path.h"

#include <fmt/format.h>

#include <memory>

#include <windows.h>

namespace zelk {
namespace {

using platform::UniqueHandle;

std::wstring wide_of(std::u16string_view text) { return {text.begin(), text.end()}; }

EnvironmentVariables launcher_environment() {
    const platform::UniqueEnvironmentStrings block(::GetEnvironmentStringsW());
    if (!block) return {};
    const wchar_t* const text = block.get();
    std::size_t length = 0;
    while (text[length] != L'\0' || text[length + 1] != L'\0') ++length;
    return parse_environment_block(std::u16string(text, text + length + 1));
}

// Handles that a started process may inherit.
SECURITY_ATTRIBUTES inheritable() { return {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

std::expected<UniqueHandle, std::string> duplicate_inheritable(HANDLE handle) {
    UniqueHandle copy;
    if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), platform::out_param(copy), 0, TRUE,
                           DUPLICATE_SAME_ACCESS))
        return std::unexpected(platform::last_error_text());
    return copy;
}

std::expected<void, std::string> append(HANDLE file, std::string_view bytes) {
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        return std::unexpected(platform::last_error_text());
    if (written != bytes.size()) return std::unexpected(platform::windows_error_text(ERROR_WRITE_FAULT));
    return {};
}

}  // namespace

std::expected<void, std::string> start_game(const ResolvedRunner& runner) {
    const GameStartPaths paths = game_start_paths(runner);
    if (paths.game_folder.empty()) return std::unexpected("Missing game folder");
    if (paths.runner_folder.empty()) return std::unexpected("Missing runner folder");

    std::error_code error;
    std::filesystem::create_directories(paths.logs_folder, error);
    if (error) return std::unexpected(fmt::format("Could not prepare the game log: {}", platform::error_code_text(error)));

    // Appending only: every start adds its header before the runner's own
    // output, and nothing is ever cut off.
    SECURITY_ATTRIBUTES log_inheritable = inheritable();
    UniqueHandle game_log(::CreateFileW(paths.game_log.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &log_inheritable,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!game_log) return std::unexpected(fmt::format("Could not open the game log: {}", platform::last_error_text()));
    const std::string header = fmt::format("\n[Zelk Launcher] Runner: {} | mods folder: {}\n", kind_id(runner.kind),
                                           text::utf8_of_path(runner.mods_folder));
    if (auto written = append(game_log.get(), header); !written)
        return std::unexpected(fmt::format("Could not write the game log: {}", written.error()));

    auto error_output = duplicate_inheritable(game_log.get());
    if (!error_output) return std::unexpected(error_output.error());
    SECURITY_ATTRIBUTES null_inheritable = inheritable();
    UniqueHandle null_input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &null_inheritable,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!null_input) return std::unexpected(fmt::format("Could not start the runner: {}", platform::last_error_text()));

    const std::u16string command_line = windows_command_line(runner.exe, runner_start_arguments(runner));
    const std::u16string environment = environment_block(game_environment(launcher_environment(), runner));
    auto started = start_process({.program = runner.exe,
                                  .command_line = wide_of(command_line),
                                  .working_folder = paths.runner_folder,
                                  .environment_block = wide_of(environment),
                                  .standard_input = null_input.get(),
                                  .standard_output = game_log.get(),
                                  .standard_error = error_output->get(),
                                  .creation_flags = CREATE_NO_WINDOW});
    if (!started) return std::unexpected(fmt::format("Could not start the runner: {}", started.error()));

    report_status(fmt::format("Runner started with the bundled Zelk host. Startup errors: {}",
                              text::utf8_of_path(paths.host_log)));
    return {};
}

namespace {

std::expected<std::filesystem::path, std::string> explorer_program() {
    const auto system_root = absolute_environment_path(L"SystemRoot");
    if (!system_root) return std::unexpected("Windows SystemRoot is unavailable.");
    return *system_root / L"explorer.exe";
}

// Explorer with the arguments' text after its quoted name, given the
// launcher's own standard handles (copies it may inherit) and nothing else
// of the launcher's; not waited for. The error is the platform's text.
std::expected<void, std::string> start_explorer(const std::filesystem::path& explorer, std::u16string_view arguments) {
    UniqueHandle standard[3];
    const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
        const HANDLE own = ::GetStdHandle(which[i]);
        if (own == nullptr || own == INVALID_HANDLE_VALUE) continue;
        if (auto copy = duplicate_inheritable(own)) standard[i] = std::move(*copy);
    }
    std::u16string command_line = windows_command_line(explorer, {});
    command_line += u' ';
    command_line += arguments;
    auto started = start_process({.program = explorer,
                                  .command_line = wide_of(command_line),
                                  .standard_input = standard[0].get(),
                                  .standard_output = standard[1].get(),
                                  .standard_error = standard[2].get()});
    if (!started) return std::unexpected(started.error());
    return {};
}

}  // namespace

std::expected<void, std::string> open_mods_folder(const std::filesystem::path& mods_folder) {
    const std::string shown = text::utf8_of_path(mods_folder);
    std::error_code error;
    std::filesystem::create_directories(mods_folder, error);
    if (error)
        return std::unexpected(fmt::format("Could not create mods folder {}: {}", shown, platform::error_code_text(error)));

    const auto explorer = explorer_program();
    if (!explorer) return std::unexpected(explorer.error());
    if (auto started = start_explorer(*explorer, text::quote_windows_argument(mods_folder.u16string())); !started)
        return std::unexpected(fmt::format("Could not open mods folder {}: {}", shown, started.error()));
    return {};
}

std::expected<void, std::string> show_in_explorer(const std::filesystem::path& named) {
    const std::string shown = text::utf8_of_path(named);
    // Explorer reads backslashes only; the launcher's own paths keep the
    // forward slashes of names such as "larp/logs/zelk-host.log".
    const std::filesystem::path target = std::filesystem::path(named).make_preferred();
    std::u16string arguments;
    switch (platform::file_kind(target)) {
        // Explorer reads the file after "/select," in quotes (a path holds none).
        case platform::FileKind::RegularFile: arguments = u"/select,\"" + target.u16string() + u"\""; break;
        case platform::FileKind::Folder: arguments = text::quote_windows_argument(target.u16string()); break;
        case platform::FileKind::Absent: {
            const auto folder = text::windows_parent_folder(target);
            if (!folder || !platform::is_existing_folder(*folder))
                return std::unexpected(fmt::format("Could not show {}: neither it nor its folder is there.", shown));
            arguments = text::quote_windows_argument(folder->u16string());
            break;
        }
    }
    const auto explorer = explorer_program();
    if (!explorer) return std::unexpected(explorer.error());
    if (auto started = start_explorer(*explorer, arguments); !started)
        return std::unexpected(fmt::format("Could not show {} in Explorer: {}", shown, started.error()));
    return {};
}

}  // namespace zelk
