// The text rules under every reader: UTF-8 and UTF-16 from and to each
// other, paths as text, white space, ASCII letter case and hexadecimal.
// The input is taken as UTF-8 bytes and, pairwise, as UTF-16 units.
//
// Properties: replacing what is invalid gives valid UTF-8 and changes
// valid text not at all, and every way through UTF-16 or code points gives
// that same text; UTF-16 is refused exactly when it holds an unpaired
// surrogate, and both builds show a path of it as that same text; trimming
// keeps a piece of the text and is done once and for all; hexadecimal
// text reads back to its bytes.
#include "zelk/fuzz/fuzz_input.h"
#include "zelk/text/hex.h"
#include "zelk/text/path_text.h"
#include "zelk/text/utf.h"

ZELK_FUZZ_TARGET(input) {
    const std::string_view bytes = input.text();
    const std::string replaced = zelk::text::replace_invalid_utf8(bytes);
    ZELK_FUZZ_EXPECT(zelk::text::is_valid_utf8(replaced));
    ZELK_FUZZ_EXPECT(zelk::text::is_valid_utf8(bytes) == (replaced == bytes));
    const std::u16string wide = zelk::text::wide_from_utf8(bytes);
    ZELK_FUZZ_EXPECT(zelk::text::utf8_from_wide(wide) == replaced);
    ZELK_FUZZ_EXPECT(zelk::text::strict_utf8_from_wide(wide) == replaced);
    ZELK_FUZZ_EXPECT(zelk::text::utf8_from_code_points(zelk::text::code_points_of(bytes)) == replaced);

    const std::string trimmed = zelk::text::trim_unicode_white_space(replaced);
    ZELK_FUZZ_EXPECT(replaced.find(trimmed) != std::string::npos);
    ZELK_FUZZ_EXPECT(zelk::text::trim_unicode_white_space(trimmed) == trimmed);
    ZELK_FUZZ_EXPECT(zelk::text::equals_ignoring_ascii_case(zelk::text::lower_ascii(bytes), zelk::text::upper_ascii(bytes)));

    std::u16string units(bytes.size() / 2, u'\0');
    std::memcpy(units.data(), bytes.data(), units.size() * 2);
    const std::string shown = zelk::text::utf8_from_wide(units);
    ZELK_FUZZ_EXPECT(zelk::text::is_valid_utf8(shown));
    const auto strict = zelk::text::strict_utf8_from_wide(units);
    bool unpaired = false;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            ++i;
        else if (unit >= 0xD800 && unit <= 0xDFFF)
            unpaired = true;
    }
    ZELK_FUZZ_EXPECT(strict.has_value() == !unpaired);
    if (strict) ZELK_FUZZ_EXPECT(*strict == shown && zelk::text::wide_from_utf8(shown) == units);
    const std::filesystem::path path = zelk::text::path_from_utf16(units);
    ZELK_FUZZ_EXPECT(zelk::text::utf8_of_path(path) == shown);
    ZELK_FUZZ_EXPECT(zelk::text::strict_utf8_of_path(path) == strict);
    ZELK_FUZZ_EXPECT(zelk::text::path_from_utf8(shown) == zelk::text::path_from_utf16(zelk::text::wide_from_utf8(shown)));

    const std::string hex = zelk::text::lowercase_hex(input.bytes);
    ZELK_FUZZ_EXPECT(zelk::text::decode_hex(hex) == std::string(bytes));
    if (const auto decoded = zelk::text::decode_hex(bytes))
        ZELK_FUZZ_EXPECT(zelk::text::lowercase_hex(std::span(reinterpret_cast<const unsigned char*>(decoded->data()),
                                                             decoded->size())) == zelk::text::lower_ascii(bytes));
}
