// The install state file beside an installed zelk.dll: what this launcher
// last verified and installed there, and how a later run reads it back.
// No OS needed.
#pragma once

#include "main/release/manifest.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zelk {

inline constexpr std::string_view install_state_file_name = ".zelk-launcher-state.json";

// The state file's bytes read back as a Manifest, a leading UTF-8 byte-order
// mark skipped; nothing when they are not one.
std::optional<Manifest> read_install_state(std::string_view bytes);

// The verified build installed now: the state's build when its digest equals
// the current module's digest exactly, otherwise 0 (nothing verified).
std::uint32_t installed_build_of(const std::optional<Manifest>& state, const std::optional<std::string>& module_digest);

// The state file's content: {"build":N,"sha256":"..."} with no white space
// and no line end. The error is the JSON writer's own text.
std::expected<std::string, std::string> install_state_text(const Manifest& installed);

}  // namespace zelk
