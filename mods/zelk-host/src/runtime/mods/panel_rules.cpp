/*
 * Turns the text and panel rows a mod passes in into the host's own copies. Counts over the
 * limits, null arrays with a count, and unknown panels or row styles make panel_from_rows refuse
 * the whole panel; a text that is too long, a size or a column out of range is brought into range
 * instead.
 */
#include "runtime/mods/panel_rules.h"

#include "zelk/text/utf.h"

#include <algorithm>
#include <cstring>

namespace zelk::host::mods {

std::string mod_text(const char* text, std::size_t characters) {
    if (text == nullptr) return {};
    // Each character takes at most four bytes, and a replaced byte at least one.
    const std::size_t longest = characters * 4;
    // The text may lack a terminator within the limit, so the search ends at longest: for 10
    // characters at most 40 bytes are read. A character cut in two there lies past the tenth, and
    // the resize drops it.
    std::size_t length = 0;
    while (length < longest && text[length] != '\0') ++length;
    std::u32string code_points = text::code_points_of(std::string_view(text, length));
    if (code_points.size() > characters) code_points.resize(characters);
    return text::utf8_from_code_points(code_points);
}

std::optional<vesk::gpu::Panel> panel_from_rows(std::uint32_t panel, std::uint16_t columns, const LarpPanelRow* rows,
                                                std::uint32_t count) {
    if (panel >= LARP_PANEL_COUNT) return std::nullopt;
    if (columns < LARP_PANEL_MIN_COLUMNS || columns > LARP_PANEL_MAX_COLUMNS) return std::nullopt;
    if (count > LARP_PANEL_MAX_ROWS || (rows == nullptr && count != 0)) return std::nullopt;
    vesk::gpu::Panel result{columns, {}};
    result.rows.reserve(count);
    for (std::uint32_t index = 0; index < count; ++index) {
        LarpPanelRow row;
        // Checks and uses below work on this one copy, so they see the same values.
        std::memcpy(&row, &rows[index], sizeof row);
        if (row.part_count > LARP_ROW_MAX_PARTS || (row.parts == nullptr && row.part_count != 0)) return std::nullopt;
        if (row.style > LARP_ROW_STYLE_MAX) return std::nullopt;
        vesk::gpu::PanelRow stored;
        stored.style = row.style;
        // Rows of other styles keep the defaults of PanelRow, whatever the mod put in these
        // fields.
        if (row.style == LARP_ROW_STYLE_VALUE) {
            stored.red = row.red;
            stored.green = row.green;
            stored.blue = row.blue;
            stored.value = row.value;
            // A size of 0 becomes 1, and 30 becomes 24.
            stored.size = static_cast<std::uint8_t>(std::clamp<unsigned>(row.size, 1, 24));
        }
        for (std::uint32_t at = 0; at < row.part_count; ++at) {
            LarpTextPart part;
            std::memcpy(&part, &row.parts[at], sizeof part);
            // A column past the right edge becomes the panel's width: 50 in a panel of 40 columns
            // is stored as 40.
            vesk::gpu::PanelText text{mod_text(part.text, LARP_TEXT_MAX_CHARACTERS),
                                      std::min<std::uint16_t>(part.column, columns), part.style, 0, 0, 0};
            // Below this style the part's colour is ignored and stays 0, 0, 0.
            if (part.style >= LARP_TEXT_STYLE_OWN_COLOUR) {
                text.red = part.red;
                text.green = part.green;
                text.blue = part.blue;
            }
            stored.parts.push_back(std::move(text));
        }
        result.rows.push_back(std::move(stored));
    }
    return result;
}

}  // namespace zelk::host::mods
