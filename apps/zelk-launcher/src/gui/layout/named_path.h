// Which file or folder a line of the window names, so that a click on the
// line can show it in Explorer. No OS: the window tries the readings in
// order and takes the first that exists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelk::gui {

// The readings of the first absolute Windows path in `text` (a drive's
// "C:\" or a share's "\\" at the start or after a space, a quote or a
// parenthesis), most likely first: the rest of the text up to the next
// colon (which no path holds past its drive) or line end, then without a
// closing full stop or " (...)" group in turn, which the launcher's lines
// put after a path ("Runner: C:\G\larp.exe (LarpCity / larp)"). Empty when
// the text names no path.
std::vector<std::string> path_readings(std::string_view text);

}  // namespace zelk::gui
