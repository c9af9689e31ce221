// The crash record: for a crash that nothing handles (the title's own code,
// a thread a mod started itself, the host's own code), what the player can
// hand on. Before the process ends with the crash's own code, the host log
// gets "crash: {kind} ({code:#x}) at {module}+{offset} on thread {id}" and
// the loaded mods with their copies and where they lie, and a minidump
// zelk-crash-{pid}.dmp goes beside the log (the last 3 kept).
#pragma once

namespace zelk::host {

// Installs the process's unhandled-exception filter once; it hands every
// exception on to the filter that was there before it.
void install_crash_record();

}  // namespace zelk::host
