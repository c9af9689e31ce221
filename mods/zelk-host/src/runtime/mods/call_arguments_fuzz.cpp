// The console's "call" arguments, kind:value each: the input's words (as
// the console splits a command's text).
//
// Properties: arguments that read give one slot each, three for a v; an s
// slot points at a NUL-terminated copy of its text that lives with the
// arguments; i, u and h slots read back as the numbers written; a refusal
// names the argument it refused.
#include "runtime/mods/call_arguments.h"
#include "runtime/mods/command_text.h"
#include "zelk/fuzz/fuzz_input.h"

#include <cstring>

ZELK_FUZZ_TARGET(input) {
    namespace mods = zelk::host::mods;
    const std::vector<std::string_view> words = mods::split_words(input.text());
    const auto parsed = mods::parse_call_arguments(words);
    for (const auto word : words) {
        const auto alone = mods::parse_call_arguments(std::span(&word, 1));
        if (alone) continue;
        ZELK_FUZZ_EXPECT(!parsed && parsed.error() == alone.error());
        return;
    }
    ZELK_FUZZ_EXPECT(parsed.has_value());
    std::size_t slot = 0, text = 0;
    for (const auto word : words) {
        const auto colon = word.find(':');
        ZELK_FUZZ_EXPECT(colon != std::string_view::npos);
        const std::string_view kind = word.substr(0, colon), value = word.substr(colon + 1);
        ZELK_FUZZ_EXPECT(slot < parsed->slots.size());
        const std::uint64_t got = parsed->slots[slot];
        if (kind == "s") {
            const char* copy = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(got));
            ZELK_FUZZ_EXPECT(text < parsed->texts.size() && copy == parsed->texts[text].get());
            ZELK_FUZZ_EXPECT(std::memcmp(copy, value.data(), value.size()) == 0 && copy[value.size()] == '\0');
            ++text;
        } else if (kind == "u" || kind == "h") {
            ZELK_FUZZ_EXPECT(mods::parse_unsigned(value) == got);
        } else if (kind == "i") {
            ZELK_FUZZ_EXPECT(mods::parse_signed(value) == static_cast<std::int64_t>(got));
        } else if (kind == "b") {
            ZELK_FUZZ_EXPECT(got == ((value == "1" || value == "true") ? 1u : 0u));
        }
        slot += kind == "v" ? 3 : 1;
    }
    ZELK_FUZZ_EXPECT(slot == parsed->slots.size() && text == parsed->texts.size());
}
