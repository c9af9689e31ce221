// Finding the title's natives in its file: every function that the
// exception directory lists and that has the shape of a native's stub. Pure
// byte rules, no OS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace zelk::host::world {

struct NativeStub {
    std::uint64_t hash = 0;
    std::uint32_t handler = 0;  // offset from the image base
    friend bool operator==(const NativeStub&, const NativeStub&) = default;
};

// A stub begins with a sign-conditional jump (78 rel8 or 0F 88 rel32); at
// its target, or a few bytes on, a 64-bit immediate load (REX.W B8+r) of the
// native's hash, followed within a few bytes by a RIP-relative lea (or a
// jmp rel32) of the handler. The stubs in the order the directory lists
// them, one per hash (the first). Errors: "not a PE file it knows", "no
// exception table", "no stub found".
std::expected<std::vector<NativeStub>, std::string> find_native_stubs(std::span<const std::byte> file);

}  // namespace zelk::host::world
