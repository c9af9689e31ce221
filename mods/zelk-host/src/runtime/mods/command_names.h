// Which names a mod may take for its console commands. Needs no OS.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelk::host::mods {

// The host's own command words; no mod may take them.
std::span<const std::string_view> host_command_words();

// The name trimmed and lower-cased (ASCII), or nothing when it is refused:
// empty, holding white space, or one of the host's own words.
std::optional<std::string> accepted_command_name(std::string_view name);

}  // namespace zelk::host::mods
