// The input thread that polls the keyboard and the first game pad for the
// snapshots mods read.
#pragma once

namespace vesk::hle {

// Starts the input thread (and, with LARP_CONTROL set, the control-file
// reader); both run for the life of the process.
void start_input_watcher();

}  // namespace vesk::hle
