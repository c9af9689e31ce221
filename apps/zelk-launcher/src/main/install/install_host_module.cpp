#include "main/install/install_host_module.h"

#include "main/entry/report_status.h"
#include "main/files/safe_files.h"
#include "main/install/module_backup.h"
#include "main/install/running_runner.h"
#include "runners/runner_contract.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/path_text.h"

#include <fmt/format.h>

#include <optional>

namespace zelk {

std::expected<std::filesystem::path, std::string> install_host_module(const HostPackage& package,
                                                                      const std::filesystem::path& host_folder) {
    if (auto verified = verify_host_package(package); !verified) return std::unexpected(verified.error());
    const std::filesystem::path target = host_folder / runner_contract::host_module.wide();

    std::optional<std::string> old_copy;
    auto installed = read_limited(target, module_file_limit);
    if (installed) {
        if (*installed != package.image) old_copy = std::move(*installed);
    } else if (installed.error().kind != FileErrorKind::NotFound) {
        return std::unexpected(fmt::format("Cannot read the installed Zelk host: {}", installed.error().message));
    }

    if (!installed || old_copy) {
        if (auto clear = refuse_while_a_runner_runs(
                "LARP started during installation; the Zelk host was not changed. Close the game and rerun the "
                "launcher.");
            !clear)
            return std::unexpected(clear.error());

        const std::filesystem::path folder = target.parent_path();
        if (folder.empty()) return std::unexpected("Missing host folder");
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error)
            return std::unexpected(
                fmt::format("Cannot create the runner's mods folder: {}", platform::error_code_text(error)));

        if (old_copy) {
            if (auto backed_up = write_atomically(folder / backup_file_name_of(runner_contract::host_module.wide()), *old_copy);
                !backed_up)
                return std::unexpected(fmt::format("Cannot back up the Zelk host: {}", backed_up.error()));
        }
        if (auto written = write_atomically(target, package.image); !written)
            return std::unexpected(fmt::format(
                "Cannot install the Zelk host beside this runner (is the folder writable?): {}", written.error()));
    }

    report_status(fmt::format("Zelk host verified: {}", text::utf8_of_path(target)));
    return target;
}

std::expected<std::filesystem::path, std::string> install_host_module(const std::filesystem::path& host_folder) {
    return install_host_module(bundled_host_package(), host_folder);
}

}  // namespace zelk
