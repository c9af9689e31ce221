// The console's commands: the interpreter's own words and the commands mods
// registered, reached through the runner's control file. Answers go to the
// host log (INFO, larp::control).
#pragma once

#include "runtime/mods/command_answers.h"
#include "vesk/hle/control_file_reader.h"

#include <span>
#include <string_view>

namespace zelk::host::mods {

// Runs one command ("list", "call GET_GAME_TIMER", ...) now, on this
// thread, and gives its answer.
CommandAnswer run_console_command(std::string_view command);

// What one look at the control file brings: help and list run at once on
// the control thread; the rest waits for the next tick, which may touch the
// title. What the queue has no room for is dropped, with one warning.
void take_control_commands(std::span<const vesk::hle::ControlCommand> commands);

// Tick step 5: the queued commands, in arrival order, for about 2 ms of the
// tick (at least one); the rest in the next ticks. A reload waits, with the
// commands after it, until the start-up has loaded its mods: it must not
// hold the game thread up for that.
void run_queued_commands();

}  // namespace zelk::host::mods
