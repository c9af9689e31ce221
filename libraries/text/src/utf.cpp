/*
 * Converts text between UTF-8, UTF-16 and code points, and adds ASCII letter case and white space
 * helpers. Two decoders do the reading, decode_utf8 for bytes and walk_utf16 for units; the code
 * points they yield go to append_utf8, append_utf16 or a plain string of code points. The public
 * converters differ in what they make of invalid input: U+FFFD in its place, no result, or the
 * surrogate kept. No state is shared between calls. The UTF-8 loops have no step of their own and
 * end only because decode_utf8 moves its position by at least one byte each time.
 */
#include "zelk/text/utf.h"

namespace zelk::text {
namespace {

constexpr char32_t replacement_character = 0xFFFD;

// Writes the shortest form and checks nothing: a surrogate passes through the three-byte branch,
// which generalized_utf8_from_wide relies on. A caller that needs valid UTF-8 has to replace
// surrogates and values above 0x10FFFF first.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // U+00E9: 0xE9 >> 6 is 3, giving C3, and the low six bits 0x29 give A9.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        // U+1F600 splits into 0, 0x1F, 0x18 and 0, giving F0 9F 98 80.
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void append_utf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        // The subtraction leaves 20 bits for c up to 0x10FFFF, ten for each surrogate. U+1F600
        // becomes 0xF600, whose halves 0x3D and 0x200 give D83D DE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    }
}

// Decodes one UTF-8 sequence at `at`; returns the code point and advances,
// or returns nothing and advances past the longest invalid prefix (the
// "maximal subpart" rule, so one bad byte costs one replacement character).
std::optional<char32_t> decode_utf8(std::string_view bytes, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // Needs at < bytes.size(); the loops that call this test it before each call.
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    std::size_t length = 0;
    char32_t value = 0;
    // Bounds for the second byte only. Some leads narrow them below, which refuses overlong forms,
    // surrogates and values above U+10FFFF before any value is built.
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        // E0 9F BF would be 0x7FF, which fits in two bytes.
        if (lead == 0xE0) low = 0xA0;
        // ED A0 80 would be U+D800, the first surrogate.
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        // F0 8F BF BF would be 0xFFFF, which fits in three bytes.
        if (lead == 0xF0) low = 0x90;
        // F4 90 80 80 would be 0x110000, one past the last code point.
        if (lead == 0xF4) high = 0x8F;
    } else {
        // A stray continuation byte, C0, C1 or F5 and above: no sequence can start here, so just
        // this byte is used up.
        ++at;
        return std::nullopt;
    }
    std::size_t i = 1;
    for (; i < length; ++i) {
        if (at + i >= bytes.size()) break;
        const unsigned char next = byte(at + i);
        // The byte that does not fit is not consumed, so the next call reads it as a lead. E2 82
        // 41 fails once over two bytes and then yields 'A'.
        if (next < low || next > high) break;
        // From the third byte on, the full continuation range applies whatever the lead was.
        low = 0x80;
        high = 0xBF;
        value = (value << 6) | (next & 0x3F);
    }
    // i counts the lead and the continuation bytes accepted, so it is at least 1 and the position
    // moves on even when the second byte is refused.
    at += i;
    if (i < length) return std::nullopt;
    return value;
}

// Each code point of the UTF-16 units, an unpaired surrogate as what it
// is when keep_unpaired, else as U+FFFD; false when there was one.
template <typename Sink>
bool walk_utf16(std::u16string_view wide, Sink&& sink, bool keep_unpaired = false) {
    bool valid = true;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char32_t unit = wide[i];
        // A high surrogate that is the last unit, or has no low one after it, falls through to the
        // unpaired branch. The size test must come before wide[i + 1] is read.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            // D83D DE00: 0x10000 + (0x3D << 10) + 0x200 is 0x1F600.
            sink(0x10000 + ((unit - 0xD800) << 10) + (wide[i + 1] - 0xDC00));
            // Without this the low half would be visited again and reported as unpaired.
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // The walk goes on after an unpaired surrogate, so the sink gets the whole text even
            // when the result is false.
            valid = false;
            sink(keep_unpaired ? unit : replacement_character);
        } else {
            sink(unit);
        }
    }
    return valid;
}

}  // namespace

std::string utf8_from_wide(std::u16string_view wide) {
    std::string out;
    // A lower bound: a unit outside a pair takes one to three bytes and a pair takes four, so text
    // beyond ASCII may still grow the string.
    out.reserve(wide.size());
    walk_utf16(wide, [&](char32_t c) { append_utf8(out, c); });
    return out;
}

// Proper pairs still become one four-byte sequence; just the unpaired surrogates come out as three
// bytes that is_valid_utf8 refuses.
std::string generalized_utf8_from_wide(std::u16string_view wide) {
    std::string out;
    out.reserve(wide.size());
    walk_utf16(wide, [&](char32_t c) { append_utf8(out, c); }, true);
    return out;
}

// All or nothing: one unpaired surrogate discards the text built so far. Empty input gives an
// empty string, not nullopt.
std::optional<std::string> strict_utf8_from_wide(std::u16string_view wide) {
    std::string out;
    out.reserve(wide.size());
    if (!walk_utf16(wide, [&](char32_t c) { append_utf8(out, c); })) return std::nullopt;
    return out;
}

std::u16string wide_from_utf8(std::string_view utf8) {
    std::u16string out;
    // Enough for any input: four bytes make at most two units, and an invalid piece of one or more
    // bytes makes one.
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) append_utf16(out, decode_utf8(utf8, at).value_or(replacement_character));
    return out;
}

// Stops at the first invalid sequence. Empty text is valid.
bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();)
        if (!decode_utf8(bytes, at)) return false;
    return true;
}

// Valid text comes back byte for byte, because decode_utf8 accepts only the shortest form and
// append_utf8 writes that same form. A single bad byte grows to three, EF BF BD.
std::string replace_invalid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) append_utf8(out, decode_utf8(bytes, at).value_or(replacement_character));
    return out;
}

std::u32string code_points_of(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) out.push_back(decode_utf8(utf8, at).value_or(replacement_character));
    return out;
}

std::string utf8_from_code_points(std::u32string_view code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (char32_t c : code_points) {
        // The input may hold any 32-bit value and append_utf8 does not check, so surrogates and
        // values past the last code point are replaced here.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = replacement_character;
        append_utf8(out, c);
    }
    return out;
}

// Works on bytes without regard to locale. Bytes of multi-byte UTF-8 sequences lie outside A to Z,
// so they pass unchanged.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // Folding case never changes the length, so texts of different sizes cannot be equal.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool is_unicode_white_space(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
        case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            // U+2000 to U+200A are spaces of various widths; U+200B, right after them, does not
            // count as white space.
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string trim_unicode_white_space(std::string_view utf8) {
    // Walks by code point so that a multi-byte space such as U+3000 goes too,
    // while bytes of invalid sequences are kept as they are.
    std::size_t begin = 0, end = utf8.size();
    while (begin < end) {
        // Decoding moves a copy, so begin stays in front of the first character that is kept.
        std::size_t at = begin;
        const auto c = decode_utf8(utf8, at);
        if (!c || !is_unicode_white_space(*c)) break;
        begin = at;
    }
    // UTF-8 is decoded forwards here, so the end is found by remembering where the last kept
    // character stopped. White space inside the text survives because a later kept character moves
    // this past it: in "ab c\n" it ends at 4, before the newline.
    std::size_t last_kept_end = begin;
    for (std::size_t at = begin; at < end;) {
        const auto c = decode_utf8(utf8, at);
        if (!c || !is_unicode_white_space(*c)) last_kept_end = at;
    }
    // For text of nothing but white space, begin has reached the end and last_kept_end equals it,
    // so the result is empty.
    return std::string(utf8.substr(begin, last_kept_end - begin));
}

}  // namespace zelk::text
