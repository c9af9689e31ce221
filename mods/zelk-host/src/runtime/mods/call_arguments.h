// The arguments of the console's "call" command, kind:value each, as the
// slots a native receives. Needs no OS.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::host::mods {

// Kinds: i signed, u unsigned, f float, b bool, h hash (hexadecimal with
// 0x), g low,high (one slot of two 32-bit halves), v x,y,z (three float
// slots), s text (a pointer to a NUL-terminated copy, which `texts` keeps
// for as long as the arguments live).
struct CallArguments {
    std::vector<std::uint64_t> slots;
    std::vector<std::unique_ptr<char[]>> texts;
};

// Errors: "`{}`: give kind:value (i: u: f: b: h: g: v: s:)" for an argument
// without a colon, "`{}:` is no kind (i: u: f: b: h: g: v: s:)" for an
// unknown kind, "{}: three numbers" for a v that is not three numbers, and
// "`{}`: ..." saying what the value of the other kinds must be.
std::expected<CallArguments, std::string> parse_call_arguments(std::span<const std::string_view> arguments);

}  // namespace zelk::host::mods
