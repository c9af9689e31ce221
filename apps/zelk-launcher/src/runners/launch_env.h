#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

namespace zelk {

// Extra LARP_ variables for the started game: upper-case name -> value,
// ordered by name in byte order. Only the names of allowed_launch_env_names.
using LaunchEnv = std::map<std::string, std::string>;

// The 15 variables AmericasLauncher's launch options may hand a runner.
std::span<const std::string_view> allowed_launch_env_names();

}  // namespace zelk
