#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zelk {

// A process whose program file is named like a runner.
struct RunningRunner {
    // Its program's whole path, or only its file name when Windows does not
    // say where it lies (a process of another user or of an administrator).
    std::filesystem::path program;
    std::uint32_t process_id = 0;
};

// The first process whose program file is named like a runner (larp.exe,
// jaxe.exe, vodka.exe, minixs.exe, darner.exe, victory.exe, foxhound.exe,
// in any letter case and any folder) running on this PC now, if any.
std::expected<std::optional<RunningRunner>, std::string> find_running_runner();

// A refusal to change files while a runner runs, and under it which one:
// "{refusal}\nRunning now: {program} (process id {id})." The console shows
// both on its one error line, the window the second below the first.
std::string refusal_naming(std::string_view refusal, const RunningRunner& runner);

// The refusal when a runner runs, nothing when none does, or the error of
// looking.
std::expected<void, std::string> refuse_while_a_runner_runs(std::string_view refusal);

}  // namespace zelk
