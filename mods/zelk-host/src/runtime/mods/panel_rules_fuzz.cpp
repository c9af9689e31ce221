// set_panel's checks on whatever a mod hands over. The input describes the
// call: panel, columns and row count, then each row (its header and its
// parts), each part's text given as bytes of the input. A text is either
// NUL-terminated or, as a mod may hand one over, exactly as long as the
// most the check may read (four bytes a character) with no NUL at all.
//
// Properties: a panel is made only from arguments inside the limits;
// every text in it is valid UTF-8 of at most 200 characters taken from the
// start of the mod's text, every column inside the panel, the row styles
// and sizes those allowed; nothing is read past a text's NUL or its limit.
#include "runtime/mods/panel_rules.h"
#include "zelk/fuzz/fuzz_input.h"
#include "zelk/text/utf.h"

#include <deque>
#include <memory>
#include <vector>

ZELK_FUZZ_TARGET(input) {
    zelk::fuzz::InputReader reader(input.bytes);
    const std::uint32_t panel = reader.take<std::uint8_t>() % 3;
    const std::uint16_t columns = reader.take<std::uint8_t>();
    const std::uint32_t row_count = reader.take<std::uint8_t>() % 70;
    const bool no_rows = row_count == 69;

    // Owned here, exactly as large as the mod's memory would be.
    std::deque<std::unique_ptr<char[]>> texts;
    std::vector<std::string> text_bytes;
    std::vector<std::vector<LarpTextPart>> parts(row_count);
    std::vector<LarpPanelRow> rows(row_count);
    for (std::uint32_t index = 0; index < row_count; ++index) {
        LarpPanelRow& row = rows[index];
        row.part_count = reader.take<std::uint8_t>() % 20;
        row.style = reader.take<std::uint8_t>() % 8;
        row.red = reader.take<std::uint8_t>();
        row.value = reader.take<std::uint16_t>();
        row.size = reader.take<std::uint8_t>();
        const bool null_parts = row.part_count == 19;
        parts[index].resize(row.part_count);
        for (LarpTextPart& part : parts[index]) {
            part.column = reader.take<std::uint8_t>();
            part.style = reader.take<std::uint8_t>() % 9;
            const std::size_t length = reader.take<std::uint8_t>();
            const bool unterminated = (length & 0x80) != 0;
            std::string bytes(reader.rest_text().substr(0, length & 0x7F));
            for (std::size_t skip = bytes.size(); skip > 0; --skip) reader.take<std::uint8_t>();
            if (unterminated) {
                // No NUL: as long as the check may read, filled with the bytes.
                bytes.resize(LARP_TEXT_MAX_CHARACTERS * 4, bytes.empty() ? 'x' : bytes[0]);
                for (char& c : bytes) c = c == '\0' ? 'x' : c;
            }
            auto copy = std::make_unique<char[]>(bytes.size() + (unterminated ? 0 : 1));
            std::memcpy(copy.get(), bytes.data(), bytes.size());
            if (!unterminated) copy[bytes.size()] = '\0';
            part.text = (length == 0x7F) ? nullptr : copy.get();
            texts.push_back(std::move(copy));
        }
        row.parts = null_parts ? nullptr : parts[index].data();
    }

    const auto made = zelk::host::mods::panel_from_rows(panel, columns, no_rows ? nullptr : rows.data(), row_count);
    if (!made) return;
    // The mod API's limits: panel 0 or 1, 4 to 120 columns, at most 64 rows
    // of at most 16 parts, row styles 0 to 5.
    ZELK_FUZZ_EXPECT(panel <= 1);
    ZELK_FUZZ_EXPECT(made->columns == columns && columns >= 4 && columns <= 120);
    ZELK_FUZZ_EXPECT(made->rows.size() == row_count && row_count <= 64);
    for (std::uint32_t index = 0; index < row_count; ++index) {
        const auto& stored = made->rows[index];
        ZELK_FUZZ_EXPECT(stored.style <= 5 && stored.size >= 1 && stored.size <= 24);
        ZELK_FUZZ_EXPECT(stored.parts.size() == rows[index].part_count && stored.parts.size() <= 16);
        for (std::size_t at = 0; at < stored.parts.size(); ++at) {
            const auto& text = stored.parts[at];
            ZELK_FUZZ_EXPECT(zelk::text::is_valid_utf8(text.text));
            ZELK_FUZZ_EXPECT(zelk::text::code_points_of(text.text).size() <= 200);
            ZELK_FUZZ_EXPECT(text.column <= columns);
            // The stored text is the start of the mod's text, as replaced.
            const char* given = parts[index][at].text;
            if (given != nullptr) {
                const std::size_t readable = strnlen(given, LARP_TEXT_MAX_CHARACTERS * 4);
                const std::string whole = zelk::text::replace_invalid_utf8(std::string_view(given, readable));
                ZELK_FUZZ_EXPECT(whole.starts_with(text.text));
            } else {
                ZELK_FUZZ_EXPECT(text.text.empty());
            }
        }
    }
}
