#include "runtime/mods/command_names.h"

#include "zelk/text/utf.h"

#include <algorithm>
#include <array>

namespace zelk::host::mods {
namespace {

constexpr std::array<std::string_view, 16> own_words = {"help",    "list", "reload", "natives", "call", "notify",
                                                         "diag",    "scripts", "modes", "threads", "end",  "kill",
                                                         "fade",    "remove",  "block", "unblock"};

}  // namespace

std::span<const std::string_view> host_command_words() { return own_words; }

std::optional<std::string> accepted_command_name(std::string_view name) {
    const std::string trimmed = text::lower_ascii(text::trim_unicode_white_space(name));
    if (trimmed.empty()) return std::nullopt;
    for (const char32_t code_point : text::code_points_of(trimmed))
        if (text::is_unicode_white_space(code_point)) return std::nullopt;
    if (std::find(own_words.begin(), own_words.end(), trimmed) != own_words.end()) return std::nullopt;
    return trimmed;
}

}  // namespace zelk::host::mods
