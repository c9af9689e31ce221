#include "vesk/gpu/overlay_layout.h"

#include "zelk/text/utf.h"

#include <fmt/format.h>

#include <algorithm>

namespace vesk::gpu {
namespace {

constexpr int margin = 24;
constexpr int text_inset = 8;       // left of column 0, and above row 0's text
constexpr int width_padding = 16;   // text_inset on both sides
constexpr int height_padding = 12;  // row_inset above and below

constexpr Rgb band_colour{40, 40, 52};
constexpr Rgb highlight_colour{60, 80, 120};
constexpr Rgb rule_colour{90, 90, 90};

constexpr Rgb style_colours[] = {
    {235, 235, 235}, {255, 210, 90}, {150, 150, 150}, {130, 200, 255}, {130, 230, 130}, {255, 170, 100}, {200, 160, 255},
};

constexpr std::uint8_t mod_name_style = 3;
constexpr std::uint8_t notice_text_style = 0;
constexpr std::size_t notice_most_columns = 120, notice_fewest_columns = 4;
// A notice's rows after its first start this far in, so that each notice's
// start stands out; rows too narrow for it take none.
constexpr std::size_t continued_indent = 2, fewest_columns_indented = 8;

int capped(std::int64_t value, int limit) { return static_cast<int>(std::clamp<std::int64_t>(value, 0, std::max(limit, 0))); }

// The part of a rectangle (in 64-bit coordinates, so no mod's value can
// overflow it) that lies inside a bitmap; nothing when none does.
std::optional<PixelRect> inside(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height, int bitmap_width,
                                int bitmap_height) {
    const std::int64_t left = std::max<std::int64_t>(x, 0), top = std::max<std::int64_t>(y, 0);
    const std::int64_t right = std::min<std::int64_t>(x + width, bitmap_width);
    const std::int64_t bottom = std::min<std::int64_t>(y + height, bitmap_height);
    if (right <= left || bottom <= top) return std::nullopt;
    return PixelRect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                     static_cast<int>(bottom - top)};
}

// A row of a wrapped line: the characters from `begin` to `end`.
struct LineRow {
    std::size_t begin = 0, end = 0;
};

bool is_path_separator(char32_t character) { return character == U'\\' || character == U'/'; }

// The rows a line makes when the first row holds `first_width` characters
// and each later one `width` (both at least 1), at most `most_rows` of them.
// A row ends at the last space that lets it fit; the spaces there are
// dropped. A word wider than a row is broken: after its last backslash or
// slash past the row's first quarter (a path breaks between its folders),
// else where the row is full.
std::vector<LineRow> wrapped(std::u32string_view line, std::size_t first_width, std::size_t width, std::size_t most_rows) {
    std::vector<LineRow> rows;
    std::size_t at = 0;
    while (rows.size() < most_rows) {
        const std::size_t limit = rows.empty() ? first_width : width;
        if (line.size() - at <= limit) {
            rows.push_back({at, line.size()});
            break;
        }
        // A space right after the row's last character ends a full row.
        std::size_t end = at;
        for (std::size_t space = at + limit; space > at; --space) {
            if (line[space] != U' ') continue;
            end = space;
            while (end > at && line[end - 1] == U' ') --end;
            break;
        }
        if (end == at) {
            end = at + limit;
            for (std::size_t after = at + limit; 4 * (after - at) >= limit; --after) {
                if (is_path_separator(line[after - 1])) {
                    end = after;
                    break;
                }
            }
        }
        rows.push_back({at, end});
        at = end;
        while (at < line.size() && line[at] == U' ') ++at;
        if (at == line.size()) break;
    }
    return rows;
}

// One notice's rows for rows of `columns` characters, at most `most_rows`:
// the mod's name (when it has one) and the text after a space, wrapped
// together, each part in its style.
std::vector<PanelRow> notice_rows(const Notice& notice, std::size_t columns, std::size_t most_rows) {
    std::u32string line = zelk::text::code_points_of(notice.mod_name);
    const std::size_t name_end = line.size();
    const std::size_t text_begin = name_end == 0 ? 0 : name_end + 1;
    if (name_end != 0) line += U' ';
    line += zelk::text::code_points_of(notice.text);

    const std::size_t indent = columns >= fewest_columns_indented ? continued_indent : 0;
    std::vector<PanelRow> rows;
    for (const LineRow& part : wrapped(line, columns, columns - indent, most_rows)) {
        const std::size_t column = rows.empty() ? 0 : indent;
        PanelRow row;
        const auto add = [&](std::size_t begin, std::size_t end, std::uint8_t style) {
            begin = std::max(begin, part.begin);
            end = std::min(end, part.end);
            if (begin >= end) return;
            row.parts.push_back({zelk::text::utf8_from_code_points(std::u32string_view(line).substr(begin, end - begin)),
                                 static_cast<std::uint16_t>(column + begin - part.begin), style});
        };
        add(0, name_end, mod_name_style);
        add(text_begin, line.size(), notice_text_style);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

FontMetrics font_metrics(FrameSize frame) {
    const int char_height = std::max(14, std::max(frame.height, 0) / 60);
    return {char_height, char_height / 2, char_height + 2};
}

FrameSize bitmap_size(const Panel& panel, FrameSize frame) {
    const FontMetrics metrics = font_metrics(frame);
    return {capped(std::int64_t{panel.columns} * metrics.char_width + width_padding, frame.width),
            capped(static_cast<std::int64_t>(panel.rows.size()) * metrics.row_height + height_padding, frame.height)};
}

std::optional<PixelRect> row_band(std::size_t index, FontMetrics metrics, FrameSize bitmap) {
    return inside(0, static_cast<std::int64_t>(index) * metrics.row_height + row_inset, bitmap.width, metrics.row_height,
                  bitmap.width, bitmap.height);
}

std::optional<RowPlan> plan_row(const Panel& panel, std::size_t index, FrameSize frame) {
    if (index >= panel.rows.size()) return std::nullopt;
    const FrameSize size = bitmap_size(panel, frame);
    const FontMetrics metrics = font_metrics(frame);
    const std::int64_t row_top = static_cast<std::int64_t>(index) * metrics.row_height;
    const auto band = row_band(index, metrics, size);
    if (!band) return std::nullopt;

    RowPlan plan{*band, {}, {}};
    const PanelRow& row = panel.rows[index];
    std::optional<PixelRect> background;
    Rgb colour;
    switch (row.style) {
        case 1:
            background = band;
            colour = band_colour;
            break;
        case 2:
            background = band;
            colour = highlight_colour;
            break;
        case 3:
            background = inside(text_inset, row_top + row_inset + metrics.row_height / 2,
                                std::int64_t{size.width} - 2 * text_inset, 1, size.width, size.height);
            colour = rule_colour;
            break;
        default:
            break;
    }
    if (background) plan.fills.push_back({*background, colour});

    const std::int64_t text_top = row_top + text_inset;
    if (text_top >= size.height) return plan;
    for (const PanelText& part : row.parts) {
        const std::int64_t left = std::int64_t{std::min(part.column, panel.columns)} * metrics.char_width + text_inset;
        if (part.text.empty() || left >= size.width) continue;
        plan.texts.push_back({{static_cast<int>(left), static_cast<int>(text_top)}, text_colour(part), part.text});
    }
    return plan;
}

BitmapPlan plan_bitmap(const Panel& panel, FrameSize frame) {
    const FrameSize size = bitmap_size(panel, frame);
    BitmapPlan plan{size.width, size.height, {}, {}};
    if (plan.width == 0 || plan.height == 0) return plan;
    for (std::size_t index = 0; index < panel.rows.size(); ++index) {
        auto row = plan_row(panel, index, frame);
        if (!row) break;
        plan.fills.insert(plan.fills.end(), row->fills.begin(), row->fills.end());
        plan.texts.insert(plan.texts.end(), std::make_move_iterator(row->texts.begin()),
                          std::make_move_iterator(row->texts.end()));
    }
    return plan;
}

PixelPoint place_bitmap(OverlayPart part, int width, int height, FrameSize frame) {
    std::int64_t x = 0, y = 0;
    switch (part) {
        case OverlayPart::panel_0:
            x = margin;
            y = frame.height / 5;
            break;
        case OverlayPart::panel_1:
            x = std::int64_t{frame.width} - margin - width;
            y = margin;
            break;
        case OverlayPart::notices:
            x = (std::int64_t{frame.width} - width) / 2;
            y = 7 * std::int64_t{frame.height} / 8 - height;
            break;
    }
    return {static_cast<int>(std::max<std::int64_t>(x, 0)), static_cast<int>(std::max<std::int64_t>(y, 0))};
}

Rgb text_colour(const PanelText& part) {
    if (part.style < std::size(style_colours)) return style_colours[part.style];
    return {part.red, part.green, part.blue};
}

Panel notices_panel(const std::vector<Notice>& notices, FrameSize frame) {
    const FontMetrics metrics = font_metrics(frame);
    const auto fitting_columns = static_cast<std::size_t>(std::max((frame.width - width_padding) / metrics.char_width, 1));
    const std::size_t columns = std::min(fitting_columns, notice_most_columns);
    // Rows past the frame's height would be cut: the newest notices keep
    // theirs, each notice its first rows.
    std::size_t room = static_cast<std::size_t>(std::max((frame.height - height_padding) / metrics.row_height, 1));
    std::vector<std::vector<PanelRow>> newest_first;
    for (auto notice = notices.rbegin(); notice != notices.rend() && room > 0; ++notice) {
        newest_first.push_back(notice_rows(*notice, columns, room));
        room -= newest_first.back().size();
    }

    Panel panel;
    std::size_t widest = 0;
    for (auto rows = newest_first.rbegin(); rows != newest_first.rend(); ++rows) {
        for (PanelRow& row : *rows) {
            for (const PanelText& part : row.parts)
                widest = std::max(widest, part.column + zelk::text::code_points_of(part.text).size());
            panel.rows.push_back(std::move(row));
        }
    }
    panel.columns = static_cast<std::uint16_t>(std::clamp(widest, notice_fewest_columns, notice_most_columns));
    return panel;
}

std::optional<ShownSummary> shown_summary(const std::optional<Panel>& panel_0, const std::optional<Panel>& panel_1,
                                          std::size_t notices) {
    std::vector<std::string> parts;
    std::size_t rows = 0;
    if (panel_0) {
        parts.push_back("panel 0");
        rows += panel_0->rows.size();
    }
    if (panel_1) {
        parts.push_back("panel 1");
        rows += panel_1->rows.size();
    }
    if (notices > 0) {
        parts.push_back(notices == 1 ? std::string("1 notice") : fmt::format("{} notices", notices));
        rows += notices;
    }
    if (parts.empty()) return std::nullopt;
    return ShownSummary{fmt::format("{}", fmt::join(parts, " and ")), rows};
}

}  // namespace vesk::gpu
