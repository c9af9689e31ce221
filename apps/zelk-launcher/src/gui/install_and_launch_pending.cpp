// PENDING: a stand-in body of install_and_launch, only so that the window
// links until the real install transaction lands in main/install. Delete
// this file when it does; nothing here is the real behaviour.
#include "main/install/install_and_launch.h"

namespace zelk {

std::expected<void, std::string> install_and_launch(const ResolvedRunner&, InstallMode) {
    return std::unexpected(std::string("Installing is not part of this build yet."));
}

}  // namespace zelk
