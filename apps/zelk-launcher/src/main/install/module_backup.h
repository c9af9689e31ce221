// Where a module that the install replaces is kept, beside it, so a player
// can go back to the copy they had.
#pragma once

#include <string>
#include <string_view>

namespace zelk {

inline std::wstring backup_file_name_of(std::wstring_view module_file_name) {
    return std::wstring(module_file_name) + L".before-launcher.bak";
}

}  // namespace zelk
