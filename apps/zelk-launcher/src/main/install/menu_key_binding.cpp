#include "main/install/menu_key_binding.h"

#include "main/entry/report_status.h"
#include "main/files/safe_files.h"
#include "runners/resolve_runner.h"
#include "zelk/platform/windows_text.h"

#include <fmt/format.h>

namespace zelk {
std::expected<void, std::string> prepare_menu_key_binding(const ResolvedRunner& runner) {
    if (!neo_root_of(runner.exe)) return {};

    const std::filesystem::path key_file = runner.local_app_data / "larp/mods-data/zelk/keys.txt";
    std::error_code error;
    std::filesystem::create_directories(key_file.parent_path(), error);
    if (error) return std::unexpected(platform::error_code_text(error));

    auto created = create_atomically(key_file, initial_key_bindings);
    if (!created) {
        // The temporary file is this launcher's own business: the player is
        // told the platform's text alone, as for a file written in place.
        if (created.error().stage == WriteStage::Writing)
            return std::unexpected(std::move(created.error().platform_text));
        return std::unexpected(fmt::format("Cannot prepare the Neo menu binding: {}", created.error().platform_text));
    }
    report_status("Neo: Home opens Zelk for new profiles; existing key bindings are preserved.");
    return {};
}

}  // namespace zelk
