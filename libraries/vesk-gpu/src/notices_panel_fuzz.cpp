// The notices' rows for texts and mod names that mods hand over, in frames
// of any size. The first two 16-bit values are the frame's width and
// height; the rest, cut at NUL bytes, are a mod's name and its notice's
// text in turn (at most 8 notices, as the overlay keeps).
//
// Properties: no part reaches past the row's (W - 16) / cw characters (at
// most 120) or the panel's columns, and no more rows come than fit the
// frame's height; every part is valid UTF-8 and not empty, names in the
// names' style, texts in the texts'; and while every row fits, nothing is
// lost but spaces: the names' and the texts' other characters come out
// whole and in order.
#include "vesk/gpu/overlay_layout.h"
#include "zelk/fuzz/fuzz_input.h"
#include "zelk/text/utf.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::u32string without_spaces(std::string_view text) {
    std::u32string kept;
    for (const char32_t character : zelk::text::code_points_of(text))
        if (character != U' ') kept += character;
    return kept;
}

}  // namespace

ZELK_FUZZ_TARGET(input) {
    zelk::fuzz::InputReader reader(input.bytes);
    const vesk::gpu::FrameSize frame{reader.take<std::uint16_t>(), reader.take<std::uint16_t>()};
    const auto pieces = zelk::fuzz::pieces_between_nuls(reader.rest_text());
    std::vector<vesk::gpu::Notice> notices;
    for (std::size_t at = 0; at + 1 < pieces.size() && notices.size() < 8; at += 2)
        notices.push_back({zelk::text::replace_invalid_utf8(pieces[at + 1]), zelk::text::replace_invalid_utf8(pieces[at]), {}});

    const vesk::gpu::Panel panel = vesk::gpu::notices_panel(notices, frame);
    const int char_height = std::max(14, frame.height / 60), char_width = char_height / 2;
    const auto row_columns = static_cast<std::size_t>(std::clamp((frame.width - 16) / char_width, 1, 120));
    const auto room = static_cast<std::size_t>(std::max((frame.height - 12) / (char_height + 2), 1));
    ZELK_FUZZ_EXPECT(panel.rows.size() <= room);
    ZELK_FUZZ_EXPECT(panel.rows.size() >= std::min(notices.size(), room));
    ZELK_FUZZ_EXPECT(panel.columns >= 4 && panel.columns <= 120);

    std::u32string names, texts;
    for (const vesk::gpu::PanelRow& row : panel.rows) {
        for (const vesk::gpu::PanelText& part : row.parts) {
            ZELK_FUZZ_EXPECT(!part.text.empty() && zelk::text::is_valid_utf8(part.text));
            const std::size_t end = part.column + zelk::text::code_points_of(part.text).size();
            ZELK_FUZZ_EXPECT(end <= row_columns && end <= panel.columns);
            ZELK_FUZZ_EXPECT(part.style == 3 || part.style == 0);
            (part.style == 3 ? names : texts) += without_spaces(part.text);
        }
    }
    if (panel.rows.size() < room) {
        std::u32string given_names, given_texts;
        for (const auto& notice : notices) {
            given_names += without_spaces(notice.mod_name);
            given_texts += without_spaces(notice.text);
        }
        ZELK_FUZZ_EXPECT(names == given_names);
        ZELK_FUZZ_EXPECT(texts == given_texts);
    }
}
