#include "runtime/world/title_hooks.h"

namespace zelk::host::world {

// The detours come with the title hooks; until then scripts start and the
// story's content is looked up as the title itself does it.
void install_title_hooks(const TitleBuildRecord*, std::uintptr_t) {}

}  // namespace zelk::host::world
