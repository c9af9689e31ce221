#include "main/install/install_and_launch.h"

#include "main/entry/report_status.h"
#include "main/files/safe_files.h"
#include "main/install/game_start.h"
#include "main/install/host_package.h"
#include "main/install/install_host_module.h"
#include "main/install/install_state.h"
#include "main/install/menu_key_binding.h"
#include "main/install/mods_folder_lock.h"
#include "main/install/module_backup.h"
#include "main/install/running_runner.h"
#include "main/release/sha256.h"
#include "runners/runner_contract.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/path_text.h"

#include <fmt/format.h>

#include <optional>

namespace zelk {
namespace {

using std::filesystem::path;

struct CurrentModule {
    std::string bytes;
    std::string digest;
};

class Steps {
public:
    explicit Steps(StepWatcher watcher) : watcher_(watcher) {}
    void passed(std::string_view step) const {
        if (watcher_ != nullptr) watcher_(step);
    }

private:
    StepWatcher watcher_;
};

// Brings zelk.dll in the mods folder up to the newest signed build, under
// the folder's lock; the lock is released on every return.
std::expected<void, std::string> update_client_module(const path& mods_folder, const InstallSetup& setup,
                                                      const DownloadWatcher& download_watcher, const Steps& steps) {
    auto lock = ModsFolderLock::take(mods_folder);
    if (!lock) return std::unexpected(fmt::format("Could not lock the mods folder: {}", lock.error()));
    steps.passed("locked");

    const path module_file = mods_folder / runner_contract::client_module.wide();
    std::optional<CurrentModule> current;
    if (auto bytes = read_limited(module_file, module_file_limit)) {
        std::string digest = sha256_hex(*bytes);
        current = CurrentModule{std::move(*bytes), std::move(digest)};
    } else if (bytes.error().kind != FileErrorKind::NotFound) {
        return std::unexpected(fmt::format("Cannot read existing Zelk DLL: {}", bytes.error().message));
    }

    // Any failure to read the state only means there is none.
    std::optional<Manifest> state;
    if (auto bytes = read_limited(mods_folder / install_state_file_name, json_file_limit))
        state = read_install_state(*bytes);
    const std::uint32_t installed_build =
        installed_build_of(state, current ? std::optional<std::string>(current->digest) : std::nullopt);

    report_status("Checking the signed Zelk release...");
    auto update = fetch_signed_update(setup.release.client, setup.release.download_base, setup.release.release_key,
                                      installed_build, download_watcher);
    steps.passed("checked");
    if (!update) {
        if (installed_build == 0)
            return std::unexpected(
                fmt::format("Could not verify the Zelk download: {}. No DLL was changed.", update.error()));
        report_status(
            fmt::format("Update unavailable ({}); keeping verified Zelk build {}.", update.error(), installed_build));
        return {};
    }
    if (!update->has_value()) {
        if (installed_build == 0) return std::unexpected("No verified installation found.");
        report_status(fmt::format("Zelk build {} is up to date.", installed_build));
        return {};
    }

    const SignedUpdate& signed_update = **update;
    if (!signed_update.dll.starts_with("MZ"))
        return std::unexpected("The signed download is not a Windows DLL.");
    const std::string new_digest = sha256_hex(signed_update.dll);

    if (!current || current->digest != new_digest) {
        if (auto clear = refuse_while_a_runner_runs(
                "LARP started during the download. Close it and rerun the launcher; the DLL was not changed.");
            !clear)
            return clear;
        steps.passed("runner-checked");
        if (current) {
            if (auto backed_up = write_atomically(mods_folder / backup_file_name_of(runner_contract::client_module.wide()), current->bytes);
                !backed_up)
                return std::unexpected(fmt::format("Could not back up Zelk: {}", backed_up.error()));
            steps.passed("backed-up");
        }
        if (auto installed = write_atomically(module_file, signed_update.dll); !installed)
            return std::unexpected(fmt::format("Could not install Zelk (is LARP closed?): {}", installed.error()));
        steps.passed("module-written");
    }

    auto record = install_state_text({.build = signed_update.build, .sha256 = new_digest});
    if (!record) return std::unexpected(std::move(record.error()));
    if (auto recorded = write_atomically(mods_folder / install_state_file_name, *record); !recorded)
        return std::unexpected(
            fmt::format("Zelk installed, but version record could not be written: {}", recorded.error()));
    steps.passed("state-written");
    report_status(fmt::format("Zelk build {} verified and ready.", signed_update.build));
    return {};
}

}  // namespace

std::expected<void, std::string> install_and_launch(const ResolvedRunner& runner, InstallMode mode,
                                                    const InstallSetup& setup,
                                                    const DownloadWatcher& download_watcher) {
    if (mode == InstallMode::OpenModsFolder) return open_mods_folder(runner.mods_folder);
    const Steps steps(setup.watch_step);

    if (auto clear =
            refuse_while_a_runner_runs("Close the game and its runner before installing or launching Zelk. No files were changed.");
        !clear)
        return clear;
    if (auto verified = verify_host_package(); !verified) return verified;

    std::error_code error;
    std::filesystem::create_directories(runner.mods_folder, error);
    if (error)
        return std::unexpected(
            fmt::format("{}: {}", text::utf8_of_path(runner.mods_folder), platform::error_code_text(error)));

    if (auto updated = update_client_module(runner.mods_folder, setup, download_watcher, steps); !updated)
        return updated;
    steps.passed("unlocked");

    if (auto placed = install_host_module(runner.host_folder); !placed) return std::unexpected(placed.error());
    if (auto prepared = prepare_menu_key_binding(runner); !prepared) return prepared;

    // Jaxe is started by its own launcher, and a runner without a mod loader
    // never by anyone.
    if (!launcher_starts(runner.kind)) {
        report_status("Zelk is installed in this runner's mods folder.");
        return {};
    }
    if (mode == InstallMode::InstallOnly) {
        if (runner.mods_folder == runner.host_folder)
            report_status(
                "Zelk is installed. You can start the game from your usual launcher too; press F8 in game for Zelk.");
        return {};
    }
    return start_game(runner);
}

}  // namespace zelk
