// The launcher's version: the one of the build, project(zelk VERSION ...).
#pragma once

#include <string>
#include <string_view>

namespace zelk {

std::string_view launcher_version();

// "Zelk Launcher {version}": what --version prints, and the window's card
// shows in its corner.
std::string launcher_version_line();

}  // namespace zelk
