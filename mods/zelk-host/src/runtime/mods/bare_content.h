// Whether any mod asks for the bare game-mode content: the content lookup
// asks on every call, so the answer is kept ready.
#pragma once

namespace zelk::host::mods {

bool bare_content_asked();
// After a mod switched its bare_content, or a mod went: works the answer
// out again and logs "mods: the bare content asked for" or "... no longer
// asked for" when it changed.
void update_bare_content();

}  // namespace zelk::host::mods
