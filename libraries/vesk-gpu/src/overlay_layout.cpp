#include "vesk/gpu/overlay_layout.h"

#include "zelk/text/utf.h"

#include <fmt/format.h>

#include <algorithm>

namespace vesk::gpu {
namespace {

constexpr int margin = 24;
constexpr int text_inset = 8;       // left of column 0, and above row 0's text
constexpr int row_inset = 6;        // above row 0's background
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
constexpr std::uint16_t notice_most_columns = 120, notice_fewest_columns = 4;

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

std::size_t characters_in(const std::string& text) { return zelk::text::code_points_of(text).size(); }

std::string first_characters(const std::string& text, std::size_t count) {
    std::u32string code_points = zelk::text::code_points_of(text);
    if (code_points.size() <= count) return text;
    code_points.resize(count);
    return zelk::text::utf8_from_code_points(code_points);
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

std::optional<RowPlan> plan_row(const Panel& panel, std::size_t index, FrameSize frame) {
    if (index >= panel.rows.size()) return std::nullopt;
    const FrameSize size = bitmap_size(panel, frame);
    const FontMetrics metrics = font_metrics(frame);
    const std::int64_t row_top = static_cast<std::int64_t>(index) * metrics.row_height;
    const auto band = inside(0, row_top + row_inset, size.width, metrics.row_height, size.width, size.height);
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

Panel notices_panel(const std::vector<Notice>& notices) {
    Panel panel;
    std::size_t widest = 0;
    for (const Notice& notice : notices) {
        PanelRow row;
        std::size_t column = 0;
        if (!notice.mod_name.empty()) {
            const std::string name = first_characters(notice.mod_name, notice_most_columns);
            row.parts.push_back({name, 0, mod_name_style});
            column = characters_in(name) + 1;
        }
        if (column < notice_most_columns) {
            const std::string text = first_characters(notice.text, notice_most_columns - column);
            row.parts.push_back({text, static_cast<std::uint16_t>(column), notice_text_style});
            column += characters_in(text);
        }
        widest = std::max(widest, column);
        panel.rows.push_back(std::move(row));
    }
    panel.columns = static_cast<std::uint16_t>(std::clamp<std::size_t>(widest, notice_fewest_columns, notice_most_columns));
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
