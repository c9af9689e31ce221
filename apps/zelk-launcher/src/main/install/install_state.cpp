#include "main/install/install_state.h"

#include "main/files/json_events.h"
#include "main/release/sha256.h"

#include <nlohmann/json.hpp>

namespace zelk {

std::optional<Manifest> read_install_state(std::string_view bytes) {
    // The state file is the launcher's own JSON file: a mark is skipped, as
    // in the others, though update.json may have none.
    auto manifest = read_manifest(without_byte_order_mark(bytes));
    if (!manifest) return std::nullopt;
    return std::move(*manifest);
}

std::uint32_t installed_build_of(const std::optional<Manifest>& state, const std::optional<std::string>& module_digest) {
    if (!state || !module_digest || !digest_matches(*module_digest, state->sha256)) return 0;
    return state->build;
}

std::expected<std::string, std::string> install_state_text(const Manifest& installed) {
    try {
        // The writer orders keys by name: build, then sha256.
        const nlohmann::json record = {{"build", installed.build}, {"sha256", installed.sha256}};
        return record.dump();
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

}  // namespace zelk
