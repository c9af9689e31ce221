#include "vesk/hle/input_watcher.h"

#include "vesk/hle/control_file_reader.h"

namespace vesk::hle {

// The polling comes with the input layer; until then every snapshot stays
// the empty one (pad state 2) and no key counts as down.
void start_input_watcher() { start_control_reader(); }

void take_input_snapshot() {}

}  // namespace vesk::hle
