#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace zelk::gui {

// The system's modal "open file" dialog for a program; nothing when the
// user cancels or the dialog fails.
std::optional<std::filesystem::path> pick_exe_file(std::string_view title);

}  // namespace zelk::gui
