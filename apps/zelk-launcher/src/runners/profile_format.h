// The Profile's JSON form, from and to text. No OS needed: read_profile and
// write_profile add the file.
#pragma once

#include "runners/profile.h"

#include <expected>
#include <string>
#include <string_view>

namespace zelk {

// An object of the eight settings (unknown keys skipped, none twice) or an
// array of exactly eight values in key order. Errors name line and column.
std::expected<Profile, std::string> parse_profile(std::string_view text);

// The ten-line form: "{", the eight keys in order, two-space indent, null
// for an absent setting, "}" with no line break after it. Fails with "path
// contains invalid UTF-8 characters" for a path that is not valid Unicode.
std::expected<std::string, std::string> profile_text(const Profile& profile);

}  // namespace zelk
