// Where code lies, as the log names it: "title+0x1a2b" inside the title's
// image, "{file}+0x1a2b" inside a loaded mod's DLL (its own file name, e.g.
// zelk.dll, not its private copy's), the module's file name inside any
// other module (ntdll.dll+0x...), else the address alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zelk::host::mods {

std::string code_place(std::uintptr_t address);

// The same into a buffer, cut to its size, for a crash record: nothing is
// allocated and no lock is waited for (a mod whose record cannot be read
// at once is named by its copy's file). The length written.
std::size_t write_code_place(std::uintptr_t address, std::span<char> out);

}  // namespace zelk::host::mods
