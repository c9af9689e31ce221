/*
 * Turns the console's kind:value words into the 64-bit slots of a native call.
 * parse_call_arguments hands the words in order to add_argument, which picks the reading by the
 * part before the colon and appends to one shared CallArguments. The first refusal ends the parse,
 * and its message goes back in place of the slots gathered so far.
 */
#include "runtime/mods/call_arguments.h"

#include "runtime/mods/command_text.h"

#include <fmt/format.h>

#include <cstring>
#include <limits>

namespace zelk::host::mods {
namespace {

// The float's bits fill the low half and the high half is zero: 1.5 becomes 0x3FC00000. Converting
// the value instead would give 1.
std::uint64_t float_slot(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Empty parts are kept, so callers can count them: an empty text gives one part, and "1,2," gives
// three.
std::vector<std::string_view> comma_parts(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto comma = text.find(',');
        parts.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) return parts;
        text.remove_prefix(comma + 1);
    }
}

// Takes what fits 32 bits, signed or unsigned: 4294967295 and -1 both give 0xFFFFFFFF, while
// 4294967296 is refused.
std::optional<std::uint32_t> parse_half(std::string_view text) {
    const auto value = parse_unsigned(text);
    if (value && *value <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(*value);
    // A negative half is its 32-bit two's complement.
    const auto negative = parse_signed(text);
    if (negative && *negative < 0 && *negative >= std::numeric_limits<std::int32_t>::min())
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(*negative));
    return std::nullopt;
}

// A refusal leaves parsed as it was, since slots are added after the value has been read in full.
std::expected<void, std::string> add_argument(std::string_view argument, CallArguments& parsed) {
    // The first colon splits, so a text may hold more of them: s:a:b has the value a:b.
    const auto colon = argument.find(':');
    if (colon == std::string_view::npos)
        return std::unexpected(fmt::format("`{}`: give kind:value (i: u: f: b: h: g: v: s:)", argument));
    const std::string_view kind = argument.substr(0, colon), value = argument.substr(colon + 1);
    const auto refuse = [&](std::string_view what) {
        return std::unexpected(fmt::format("`{}`: {}", argument, what));
    };
    if (kind == "i") {
        const auto number = parse_signed(value);
        if (!number) return refuse("not a signed integer");
        parsed.slots.push_back(static_cast<std::uint64_t>(*number));
    } else if (kind == "u") {
        const auto number = parse_unsigned(value);
        if (!number) return refuse("not an unsigned integer");
        parsed.slots.push_back(*number);
    } else if (kind == "f") {
        const auto number = parse_float(value);
        if (!number) return refuse("not a number");
        parsed.slots.push_back(float_slot(*number));
    } else if (kind == "b") {
        if (value == "1" || value == "true") parsed.slots.push_back(1);
        else if (value == "0" || value == "false") parsed.slots.push_back(0);
        else return refuse("not 1, 0, true or false");
    } else if (kind == "h") {
        // parse_unsigned also reads decimal, so the prefix is required here; h:1234 is refused.
        const auto number = value.starts_with("0x") || value.starts_with("0X") ? parse_unsigned(value) : std::nullopt;
        if (!number) return refuse("not hexadecimal with 0x");
        parsed.slots.push_back(*number);
    } else if (kind == "g") {
        const auto parts = comma_parts(value);
        const auto low = parts.size() == 2 ? parse_half(parts[0]) : std::nullopt;
        const auto high = parts.size() == 2 ? parse_half(parts[1]) : std::nullopt;
        if (!low || !high) return refuse("give two 32-bit numbers low,high");
        // The first number is the low half: g:1,2 gives 0x0000000200000001.
        parsed.slots.push_back(std::uint64_t{*low} | (std::uint64_t{*high} << 32));
    } else if (kind == "v") {
        const auto parts = comma_parts(value);
        std::vector<std::uint64_t> axes;
        for (const auto part : parts)
            if (const auto number = parse_float(part)) axes.push_back(float_slot(*number));
        // Both counts matter: 1,x,3 has three parts but two numbers, and 1,x,2,3 has three numbers
        // but four parts.
        if (parts.size() != 3 || axes.size() != 3) return std::unexpected(fmt::format("{}: three numbers", argument));
        parsed.slots.insert(parsed.slots.end(), axes.begin(), axes.end());
    } else if (kind == "s") {
        auto copy = std::make_unique<char[]>(value.size() + 1);
        std::memcpy(copy.get(), value.data(), value.size());
        copy[value.size()] = '\0';
        // The address is taken before the move empties copy. Moving the unique_ptr leaves the
        // characters where they are, so the slot stays good.
        parsed.slots.push_back(reinterpret_cast<std::uintptr_t>(copy.get()));
        parsed.texts.push_back(std::move(copy));
    } else {
        return std::unexpected(fmt::format("`{}:` is no kind (i: u: f: b: h: g: v: s:)", kind));
    }
    return {};
}

}  // namespace

// No arguments at all is a valid call with no slots.
std::expected<CallArguments, std::string> parse_call_arguments(std::span<const std::string_view> arguments) {
    CallArguments parsed;
    for (const auto argument : arguments)
        if (auto added = add_argument(argument, parsed); !added) return std::unexpected(added.error());
    return parsed;
}

}  // namespace zelk::host::mods
