// The insert sequences of a system message (FormatMessage's %1 to %99,
// each with an optional !format!), which the system leaves in the text when
// it is asked for a message without its values.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zelk::text {

// Each insert sequence %N filled with inserts[N - 1]; one without a value
// is removed with a space beside it, so that no placeholder reaches a
// reader. Other text, "%%" and other escapes included, stays as it is.
std::string fill_message_inserts(std::string_view message, std::span<const std::string_view> inserts = {});

}  // namespace zelk::text
