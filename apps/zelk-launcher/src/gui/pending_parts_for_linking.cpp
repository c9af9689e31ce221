// PENDING PARTS, FOR LINKING ONLY. Trivial stand-in bodies of the runner,
// profile, settings and install parts that other branches are building, so
// that the window links and its tests run until those land in main. Each
// body is deleted as its real implementation arrives; none of this is the
// real behaviour.
#include "main/console/settings_file.h"
#include "main/entry/report_status.h"
#include "main/install/install_and_launch.h"
#include "runners/americas_files.h"
#include "runners/classify_runner.h"
#include "runners/discover_runners.h"
#include "runners/profile.h"
#include "runners/resolve_runner.h"
#include "runners/runner_report.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/utf.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace zelk {
namespace {

bool exists_as_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::filesystem::path settings_path_under(const std::filesystem::path& local_app_data) {
    return local_app_data / "ZelkLauncher/settings.json";
}

std::expected<Profile, std::string> read_profile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return std::unexpected(platform::display_path(file) + ": cannot be read");
    std::stringstream bytes;
    bytes << stream.rdbuf();
    const auto json = nlohmann::json::parse(bytes.str(), nullptr, false);
    if (!json.is_object()) return std::unexpected(platform::display_path(file) + ": not a JSON object");
    Profile profile;
    const auto path_of = [&](const char* key) -> std::optional<std::filesystem::path> {
        if (!json.contains(key) || !json[key].is_string()) return std::nullopt;
        return std::filesystem::path(platform::wide_from_utf8(json[key].get<std::string>()));
    };
    profile.larp = path_of("larp");
    profile.game = path_of("game");
    return profile;
}

std::expected<void, std::string> write_profile(const Profile& profile, const std::filesystem::path& file) {
    nlohmann::json json = nlohmann::json::object();
    const auto put = [&](const char* key, const std::optional<std::filesystem::path>& value) {
        json[key] = value ? nlohmann::json(platform::display_path(*value)) : nlohmann::json(nullptr);
    };
    put("larp", profile.larp);
    put("game", profile.game);
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    if (!stream) return std::unexpected(platform::display_path(file) + ": cannot be written");
    stream << json.dump(2) << "\n";
    return {};
}

AmericasLauncherFiles read_americas_files(const std::filesystem::path& folder) {
    return {.folder = folder, .config = nullptr, .launch_options = nullptr};
}

std::vector<RunnerCandidate> discover_runners(const AmericasLauncherFiles&, const std::filesystem::path& launcher_folder) {
    std::vector<RunnerCandidate> found;
    for (const wchar_t* name :
         {L"larp.exe", L"vodka.exe", L"MiniXS.exe", L"darner.exe", L"jaxe.exe", L"victory.exe", L"Foxhound.exe"}) {
        if (exists_as_file(launcher_folder / name)) {
            add_candidate(found, {.exe = launcher_folder / name, .found_by = "beside this launcher"});
        }
    }
    return found;
}

std::expected<ResolvedRunner, std::string> resolve_runner(const Profile& options, const AmericasLauncherFiles&,
                                                          const std::filesystem::path& local_app_data,
                                                          const std::vector<RunnerCandidate>&) {
    if (!options.larp || !exists_as_file(*options.larp)) {
        return std::unexpected(
            "No runner found. Run launcher.bat --setup and pick your runner's program (larp.exe, vodka.exe, "
            "victory.exe...).");
    }
    auto kind = classify_runner(*options.larp);
    if (!kind) return std::unexpected(kind.error());
    const auto folder = options.larp->parent_path();
    const auto game = options.game.value_or(folder / L"game_scarlett_master.exe");
    if (!exists_as_file(game)) return std::unexpected("No game executable found. Select your existing game EXE.");
    ResolvedRunner runner;
    runner.exe = *options.larp;
    runner.game_exe = game;
    runner.local_app_data = local_app_data;
    runner.mods_folder = folder / L"mods";
    runner.host_folder = folder / L"mods";
    runner.kind = *kind;
    return runner;
}

void print_runner_report(const ResolvedRunner& runner) {
    report_status("Runner: " + platform::display_path(runner.exe));
}

std::expected<void, std::string> install_and_launch(const ResolvedRunner&, InstallMode) {
    return std::unexpected("Installing is not part of this build yet.");
}

}  // namespace zelk
