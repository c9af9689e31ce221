#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace zelk {

// The folder of the launcher's own program: a place where runners are
// looked for. Errors: the system's text, or "Missing launcher folder".
std::expected<std::filesystem::path, std::string> launcher_folder();

}  // namespace zelk
