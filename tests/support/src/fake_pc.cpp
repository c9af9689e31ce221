#include "zelk/testing/fake_pc.h"

#include "zelk/platform/windows_text.h"
#include "zelk/testing/build_layout.h"
#include "zelk/text/path_text.h"

#include <windows.h>

#include <stdexcept>

namespace zelk::testing {
namespace {

// The launcher's own variables that would otherwise leak in from whoever
// runs the tests.
constexpr const wchar_t* cleared_variables[] = {L"LARP_EXE",      L"LARP_GAME_DIR",  L"LARP_MODS",
                                                L"LARP_MODS_DIR", L"LARP_DATA_DIR", L"LARP_CACHE_DIR"};

std::filesystem::path system_program(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    return std::filesystem::path(std::wstring(folder, length)) / name;
}

}  // namespace

std::string runner_program_bytes(const std::vector<std::string>& markers, std::size_t size) {
    std::string bytes(size, '\0');
    constexpr std::string_view filler("MZ\x90\0code.data_", 14);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = filler[i % filler.size()];
    std::size_t offset = 64;
    for (const std::string& marker : markers) {
        if (offset + marker.size() + 1 > size) throw std::runtime_error("runner program too small for its markers");
        bytes.replace(offset, marker.size(), marker);
        offset += marker.size() + 97;  // apart, so no two touch
    }
    return bytes;
}

std::string shown(const std::filesystem::path& path) { return text::utf8_of_path(path); }

nlohmann::json json_path(const std::filesystem::path& path) { return platform::utf8_from_wide(path.native()); }

FakePc::FakePc() : launcher_folder_(folder_.path() / L"Tools\\Zelk") {
    std::filesystem::create_directories(local_app_data());
    std::filesystem::create_directories(app_data());
}

std::filesystem::path FakePc::path_of(const std::filesystem::path& where) const {
    const std::wstring& text = where.native();
    const bool absolute = (text.size() >= 3 && text[1] == L':') || text.starts_with(L"\\\\");
    return absolute ? where : root() / where;
}

std::filesystem::path FakePc::local_app_data() const { return root() / L"Users\\player\\AppData\\Local"; }
std::filesystem::path FakePc::app_data() const { return root() / L"Users\\player\\AppData\\Roaming"; }
std::filesystem::path FakePc::americas_folder() const { return local_app_data() / L"AmericasLauncher"; }
std::filesystem::path FakePc::settings_file() const { return local_app_data() / L"ZelkLauncher/settings.json"; }

void FakePc::move_launcher_to(const std::filesystem::path& folder) {
    if (launcher_installed_) throw std::logic_error("the launcher is already in place");
    launcher_folder_ = path_of(folder);
}

std::filesystem::path FakePc::add_file(const std::filesystem::path& where, std::string_view bytes) {
    const auto path = path_of(where);
    write_file(path, bytes);
    return path;
}

std::filesystem::path FakePc::add_folder(const std::filesystem::path& where) {
    const auto path = path_of(where);
    std::filesystem::create_directories(path);
    return path;
}

std::filesystem::path FakePc::add_runner(const std::filesystem::path& where, const std::vector<std::string>& markers,
                                         std::size_t size) {
    return add_file(where, runner_program_bytes(markers, size));
}

std::filesystem::path FakePc::add_game(const std::filesystem::path& folder) {
    return add_file(path_of(folder) / L"game_scarlett_master.exe", "MZ stand-in game");
}

std::filesystem::path FakePc::add_neo_marker(const std::filesystem::path& neo_root) {
    return add_file(path_of(neo_root) / L"README-NEO.txt", "Neo layout\r\n");
}

std::filesystem::path FakePc::add_module(const std::filesystem::path& mods_folder, std::wstring_view name) {
    return add_file(path_of(mods_folder) / name, "MZ stand-in module");
}

std::filesystem::path FakePc::add_americas_runner(std::string_view id, const std::filesystem::path& relative,
                                                  const std::vector<std::string>& markers) {
    return add_runner(americas_folder() / L"sources" / platform::wide_from_utf8(id) / relative, markers);
}

void FakePc::write_americas_config(const nlohmann::json& config) {
    add_file(americas_folder() / L"config.json", config.dump(2));
}

void FakePc::write_launch_options(const nlohmann::json& options) {
    add_file(americas_folder() / L"launch-options.json", options.dump(2));
}

std::filesystem::path FakePc::write_vodka_config(const nlohmann::json& paths,
                                                 const std::optional<std::filesystem::path>& where) {
    const auto file = where ? path_of(*where) : app_data() / L"app.morvi.vodka\\launcher-config.json";
    return add_file(file, nlohmann::json{{"paths", paths}}.dump(2));
}

void FakePc::install_launcher() {
    if (launcher_installed_) return;
    std::filesystem::create_directories(launcher_folder_);
    for (const wchar_t* name : {L"zelk-launcher.exe", L"launcher.bat"})
        std::filesystem::copy_file(launcher_build_.value_or(products_folder()) / name, launcher_folder_ / name,
                                   std::filesystem::copy_options::overwrite_existing);
    launcher_installed_ = true;
}

std::map<std::wstring, std::optional<std::wstring>> FakePc::launcher_environment(
    const std::map<std::wstring, std::optional<std::wstring>>& changes) const {
    std::map<std::wstring, std::optional<std::wstring>> all;
    for (const wchar_t* name : cleared_variables) all[name] = std::nullopt;
    all[L"LOCALAPPDATA"] = local_app_data().native();
    all[L"APPDATA"] = app_data().native();
    for (const auto& [name, value] : changes) all[name] = value;
    return all;
}

ProgramRun FakePc::launcher_program_run(const LauncherRun& run) {
    install_launcher();
    ProgramRun program;
    program.environment_changes = launcher_environment(run.environment);
    program.standard_input = run.standard_input;
    program.working_folder = run.working_folder.value_or(root());
    if (run.through_batch_file) {
        program.program = system_program(L"cmd.exe");
        program.arguments = {L"/c", (launcher_folder_ / L"launcher.bat").native()};
    } else {
        program.program = launcher_folder_ / L"zelk-launcher.exe";
    }
    program.arguments.insert(program.arguments.end(), run.arguments.begin(), run.arguments.end());
    return program;
}

ProgramResult FakePc::run_launcher(const LauncherRun& run) { return run_program(launcher_program_run(run)); }

std::unique_ptr<StartedProgram> FakePc::start_launcher(const LauncherRun& run) {
    return std::make_unique<StartedProgram>(launcher_program_run(run));
}

ProgramResult FakePc::run_launcher(std::vector<std::wstring> arguments) {
    return run_launcher(LauncherRun{.arguments = std::move(arguments)});
}

}  // namespace zelk::testing
