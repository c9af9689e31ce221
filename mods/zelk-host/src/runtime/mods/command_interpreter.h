// The console's commands: the interpreter's own words and the commands mods
// registered, reached through the runner's control file. Answers go to the
// host log (INFO, larp::control).
#pragma once

#include "runtime/mods/command_answers.h"
#include "vesk/hle/control_file_reader.h"

#include <string_view>

namespace zelk::host::mods {

// Runs one command ("list", "call GET_GAME_TIMER", ...) now, on this
// thread, and gives its answer.
CommandAnswer run_console_command(std::string_view command);

// What the control file brings: help and list run at once on the control
// thread; the rest waits for the next tick, which may touch the title.
void take_control_command(const vesk::hle::ControlCommand& command);

// Tick step 5: every queued command, in arrival order.
void run_queued_commands();

}  // namespace zelk::host::mods
