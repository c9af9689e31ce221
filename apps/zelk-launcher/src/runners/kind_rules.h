// Which kind a runner program is, from its file name and the markers found
// in its bytes.
#pragma once

#include "runners/runner_kind.h"
#include "runners/runner_markers.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zelk {

// The program's file name with ASCII letters lowered; empty when it has none
// or it is not valid text.
std::string lowered_program_name(const std::filesystem::path& program);

// True for the seven runner program names, in any ASCII letter case.
bool is_runner_program_name(const std::filesystem::path& path);

// True for the names that settle the kind whatever the file holds, so the
// file need not be read.
bool name_decides_kind(std::string_view lowered_name);

// `lowered_name`: the file name with ASCII letters lowered, or empty when it
// is not valid UTF-8. `markers`: nothing when the program was not scanned
// (unreadable, or too short to be a runner). Nothing back when the program
// is no runner Zelk knows.
std::optional<RunnerKind> recognise_kind(std::string_view lowered_name, const std::optional<FoundMarkers>& markers);

}  // namespace zelk
