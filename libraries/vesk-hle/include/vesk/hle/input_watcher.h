// The input thread that polls the keyboard and the first game pad for the
// snapshots mods read.
#pragma once

namespace vesk::hle {

// Starts the input thread, which runs for the life of the process. A
// second call does nothing.
void start_input_watcher();

// Tick step 3: copies the input state gathered since the previous tick into
// input_snapshots() and starts gathering edges again. Needs no OS (defined
// with the state).
void take_input_snapshot();

}  // namespace vesk::hle
