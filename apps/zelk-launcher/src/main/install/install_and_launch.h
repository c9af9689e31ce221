// The one operation behind "install", "play" and "open mods folder".
#pragma once

#include "main/entry/install_mode.h"
#include "main/install/install_setup.h"
#include "runners/runner_records.h"

#include <expected>
#include <string>

namespace zelk {

// Blocks until done; progress lines go through report_status, the error is
// returned, not reported. Installs from the release `setup` names (the
// program's own, given by its main), telling its step watcher each step.
// `download_watcher` is told how the download of a new zelk.dll comes in
// (fetch_signed_update).
std::expected<void, std::string> install_and_launch(const ResolvedRunner& runner, InstallMode mode,
                                                    const InstallSetup& setup,
                                                    const DownloadWatcher& download_watcher = {});

}  // namespace zelk
