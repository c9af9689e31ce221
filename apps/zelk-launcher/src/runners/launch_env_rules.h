// The launch variables that AmericasLauncher's launch-options.json gives a
// runner. No OS needed.
#pragma once

#include "runners/launch_env.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace zelk {

// From runners -> (the first member whose key equals runner_id ignoring ASCII
// case) -> env: each allowed name (ASCII letters lifted) with a non-empty
// string value free of NUL; anything else is dropped without a word.
LaunchEnv launch_env_from_options(const nlohmann::json& launch_options, std::string_view runner_id);

}  // namespace zelk
