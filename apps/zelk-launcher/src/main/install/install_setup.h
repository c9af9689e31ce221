// What install_and_launch reaches outside the PC: the release it installs
// from, and (in test builds of the launcher only) a watcher of its steps.
#pragma once

#include "main/release/release_client.h"

#include <string>
#include <string_view>

namespace zelk {

struct ReleaseSource {
    ReleaseClientSettings client;
    std::string download_base;  // where update.json, update.sig and zelk.dll are asked for
    std::string release_key;    // the Ed25519 public key, 64 hexadecimal digits
};

// Told the name of each step of the client-module update as it is passed.
using StepWatcher = void (*)(std::string_view step);

struct InstallSetup {
    ReleaseSource release;
    StepWatcher watch_step = nullptr;
};

// The launcher's own: its release site, the roots and the key it was built
// with, and no watcher. The product's main hands it to run_launcher; the
// test build of the launcher hands over its own instead.
const InstallSetup& launcher_install_setup();

}  // namespace zelk
