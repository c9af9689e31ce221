// A whole fake PC under a temporary folder, for running the real launcher
// against: the user's LOCALAPPDATA and APPDATA, AmericasLauncher's and the
// VODKA launcher's files, runner programs, the game, Neo layouts and mods
// folders, and the launcher itself copied into a folder of its own (that
// folder and the one above it are places where runners are looked for).
//
//   FakePc pc;
//   pc.add_runner(L"Tools\\Zelk\\bin\\larp.exe", {"LARP_NO_MODS"});
//   pc.add_game(L"Tools\\Zelk\\bin");
//   auto result = pc.run_launcher({L"--check"});
//
// Relative paths handed to it are taken under its root.
#pragma once

#include "zelk/testing/environment_override.h"
#include "zelk/testing/program_run.h"
#include "zelk/testing/temporary_folder.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::testing {

// A runner program over the 65,536 bytes below which its markers are not
// looked at, and one under it.
inline constexpr std::size_t scanned_program_size = 70'000;
inline constexpr std::size_t unscanned_program_size = 4'096;

// `size` bytes of program-like filler holding each marker text once.
std::string runner_program_bytes(const std::vector<std::string>& markers, std::size_t size = scanned_program_size);

// A path as the launcher shows it (UTF-8).
std::string shown(const std::filesystem::path& path);
// A path as a JSON string value.
nlohmann::json json_path(const std::filesystem::path& path);

struct LauncherRun {
    std::vector<std::wstring> arguments;
    // On top of the fake PC's own: a value sets, nothing removes.
    std::map<std::wstring, std::optional<std::wstring>> environment;
    // Nothing: the null device (not a console).
    std::optional<std::string> standard_input;
    // Through launcher.bat and cmd, as a user's command prompt starts it.
    bool through_batch_file = false;
    std::optional<std::filesystem::path> working_folder;
};

class FakePc {
public:
    FakePc();

    [[nodiscard]] const std::filesystem::path& root() const { return folder_.path(); }
    // root\relative; an absolute path stays as it is.
    [[nodiscard]] std::filesystem::path path_of(const std::filesystem::path& where) const;

    [[nodiscard]] std::filesystem::path local_app_data() const;  // Users\player\AppData\Local
    [[nodiscard]] std::filesystem::path app_data() const;        // Users\player\AppData\Roaming
    [[nodiscard]] std::filesystem::path americas_folder() const; // LOCALAPPDATA\AmericasLauncher
    [[nodiscard]] std::filesystem::path settings_file() const;   // LOCALAPPDATA\ZelkLauncher/settings.json, as the launcher shows it
    // Which build of the launcher run_launcher copies in, before the first
    // run: the folder that holds its zelk-launcher.exe and launcher.bat.
    // build/bin (the product) unless set; test_launcher_folder() is the test
    // build that installs from the release site stand-in.
    void use_launcher_build(const std::filesystem::path& folder) { launcher_build_ = folder; }
    // Where run_launcher puts zelk-launcher.exe and launcher.bat: Tools\Zelk
    // unless moved before the first run.
    [[nodiscard]] std::filesystem::path launcher_folder() const { return launcher_folder_; }
    void move_launcher_to(const std::filesystem::path& folder);

    std::filesystem::path add_file(const std::filesystem::path& where, std::string_view bytes);
    std::filesystem::path add_folder(const std::filesystem::path& where);
    std::filesystem::path add_runner(const std::filesystem::path& where, const std::vector<std::string>& markers = {},
                                     std::size_t size = scanned_program_size);
    // folder\game_scarlett_master.exe
    std::filesystem::path add_game(const std::filesystem::path& folder);
    // neo_root\README-NEO.txt
    std::filesystem::path add_neo_marker(const std::filesystem::path& neo_root);
    // A Zelk module (zelk.dll or zelk_host.dll) already in a mods folder.
    std::filesystem::path add_module(const std::filesystem::path& mods_folder, std::wstring_view name = L"zelk.dll");
    // AmericasLauncher\sources\<id>\<relative>
    std::filesystem::path add_americas_runner(std::string_view id,
                                              const std::filesystem::path& relative = L"larp.exe",
                                              const std::vector<std::string>& markers = {"LARP_NO_MODS"});

    void write_americas_config(const nlohmann::json& config);
    void write_launch_options(const nlohmann::json& options);
    // A VODKA launcher-config.json with "paths" holding these members;
    // nothing for `where` means the one under APPDATA.
    std::filesystem::path write_vodka_config(const nlohmann::json& paths,
                                             const std::optional<std::filesystem::path>& where = std::nullopt);

    // The environment the launcher gets here: LOCALAPPDATA and APPDATA
    // pointing into this PC and the launcher's LARP_ variables cleared, plus
    // `changes`.
    [[nodiscard]] std::map<std::wstring, std::optional<std::wstring>> launcher_environment(
        const std::map<std::wstring, std::optional<std::wstring>>& changes = {}) const;
    // The same for code under test in this process.
    [[nodiscard]] EnvironmentOverride use_in_this_process(
        const std::map<std::wstring, std::optional<std::wstring>>& changes = {}) const {
        return EnvironmentOverride(launcher_environment(changes));
    }

    // The real zelk-launcher.exe, copied in on the first run, with
    // LOCALAPPDATA and APPDATA pointing into this PC and the launcher's LARP_
    // variables cleared.
    [[nodiscard]] ProgramResult run_launcher(const LauncherRun& run);
    [[nodiscard]] ProgramResult run_launcher(std::vector<std::wstring> arguments);
    // The same, left running (its window open) while the test looks at it.
    [[nodiscard]] std::unique_ptr<StartedProgram> start_launcher(const LauncherRun& run);

private:
    void install_launcher();
    ProgramRun launcher_program_run(const LauncherRun& run);

    TemporaryFolder folder_;
    std::filesystem::path launcher_folder_;
    std::optional<std::filesystem::path> launcher_build_;
    bool launcher_installed_ = false;
};

}  // namespace zelk::testing
