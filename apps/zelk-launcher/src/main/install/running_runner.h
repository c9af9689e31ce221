#pragma once

#include <expected>
#include <string>

namespace zelk {

// Whether a process whose program file is named like a runner (larp.exe,
// jaxe.exe, vodka.exe, minixs.exe, darner.exe, victory.exe, foxhound.exe,
// in any letter case and any folder) is running on this PC now.
std::expected<bool, std::string> is_runner_process_running();

}  // namespace zelk
