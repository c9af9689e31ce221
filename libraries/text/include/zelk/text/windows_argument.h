// One argument of a Windows command line, quoted so that CommandLineToArgvW
// and the C runtime read it back unchanged. No OS needed.
#pragma once

#include <string>
#include <string_view>

namespace zelk::text {

// Quoted only when it must be: empty, or holding white space or a quote.
// Backslashes are doubled only before a quote.
std::u16string quote_windows_argument(std::u16string_view argument);

}  // namespace zelk::text
