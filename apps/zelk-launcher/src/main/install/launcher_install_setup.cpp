/*
 * Builds the launcher's own install setup from its release settings on the first call and returns
 * that same object afterwards.
 */
#include "main/install/install_setup.h"

#include "main/release/release_settings.h"

namespace zelk {

const InstallSetup& launcher_install_setup() {
    // watch_step is not named here, so it keeps its default, nullptr.
    static const InstallSetup setup{
        .release = {.client = launcher_release_settings(),
                    .download_base = launcher_release_download_base(),
                    .release_key = std::string(launcher_release_key())},
    };
    return setup;
}

}  // namespace zelk
