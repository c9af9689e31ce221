#include "gui/layout/card_layout.h"

#include "gui/layout/colour.h"
#include "gui/layout/text_rules.h"

#include <algorithm>
#include <cmath>

namespace zelk::gui {

Rect card_rect(Rect window) {
    const float left = window.left + 28;
    return {left, window.top + 118, left + std::min(0.58f * window.width(), 620.0f), window.bottom - 28};
}

Rect card_content_rect(Rect card) { return card.shrunk(18); }

Point card_corner_text_position(Rect card, Point text_size) {
    const Rect content = card_content_rect(card);
    return {content.right - text_size.x, content.bottom + (card.bottom - content.bottom - text_size.y) / 2};
}

std::array<HaloRing, 6> halo_rings(Rect rect, float corner_radius, Rgba colour, float intensity) {
    std::array<HaloRing, 6> rings;
    for (int d = 1; d <= 6; ++d) {
        const float alpha = std::clamp(46.0f * intensity / static_cast<float>(d), 0.0f, 255.0f);
        const float fraction = std::trunc(alpha) / 255.0f;
        const float grow = 2.5f * static_cast<float>(d);
        rings[d - 1] = {rect.grown(grow), std::clamp(std::round(corner_radius + grow), 0.0f, 255.0f),
                        scaled(colour, fraction)};
    }
    return rings;
}

namespace {

Rgba dimmed(Rgba colour) {
    return {channel_from(colour.r * 0.35f), channel_from(colour.g * 0.35f), channel_from(colour.b * 0.35f), 89};
}

std::uint8_t moved_towards(std::uint8_t from, std::uint8_t to, float fraction) {
    const float value = std::round(from + (static_cast<float>(to) - from) * fraction);
    return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

}  // namespace

ButtonLook zelk_button_look(Rgba colour, bool primary, bool enabled, bool hovered, float t) {
    ButtonLook look;
    look.colour = enabled ? colour : dimmed(colour);
    float mix = 0.35f;
    if (!enabled) {
        look.halo_intensity = 0.3f;
    } else if (hovered) {
        look.halo_intensity = 0.9f;
        mix = 0.1f;
    } else {
        look.halo_intensity = primary ? (std::sin(2.2f * t) * 0.25f + 0.75f) * 0.6f : 0.3f;
    }
    if (primary) {
        constexpr Rgba deep_pink{179, 18, 107, 255};
        look.fill = {moved_towards(look.colour.r, deep_pink.r, mix), moved_towards(look.colour.g, deep_pink.g, mix),
                     moved_towards(look.colour.b, deep_pink.b, mix), 255};
        look.highlight = true;
        look.label_colour = palette::white;
        look.label_size = 24;
    } else {
        look.fill = {6, 0, 16, 200};
        look.label_colour = look.colour;
        look.label_size = 14;
    }
    return look;
}

Rect button_highlight_rect(Rect button) {
    return {button.left + 3, button.top + 3, button.right - 3, button.centre().y};
}

ButtonRow button_row(float left, float right, float button_line) {
    const float width = right - left;
    ButtonRow row;
    row.play = {left, button_line, left + 0.44f * width, button_line + 50};
    const float install_left = row.play.right + 12;
    row.install_only = {install_left, button_line + 4, install_left + 0.29f * width, button_line + 4 + 42};
    row.mods_folder = {row.install_only.right + 12, button_line + 4, right, button_line + 46};
    return row;
}

float fitted_label_size(float size, float width_at_size, Rect button) {
    const float room = button.width() - 2 * button_label_margin;
    if (width_at_size <= room || width_at_size <= 0) return size;
    return std::max(room, 0.0f) / width_at_size * size;
}

Rect runner_name_clip(Rect row, Rect pill) {
    return {row.left + runner_text_inset, row.top, std::max(row.left + runner_text_inset, pill.left - 8), row.bottom};
}

Rect runner_second_line_clip(Rect row) {
    return {row.left + runner_text_inset, row.top, std::max(row.left + runner_text_inset, row.right - runner_text_inset),
            row.bottom};
}

Rect tag_pill_rect(Rect row, Point text_size) {
    const float left = row.right - text_size.x - 26;
    const float top = row.top + 8;
    return {left, top, left + text_size.x + 14, top + text_size.y + 6};
}

Point tag_text_position(Rect pill) { return {pill.left + 7, pill.top + 3}; }

Rgba tag_pill_fill(Rgba tag_colour) {
    return {channel_from(tag_colour.r * 0.16f), channel_from(tag_colour.g * 0.16f), channel_from(tag_colour.b * 0.16f),
            41};
}

Rgba runner_row_fill(RowLook look) {
    switch (look) {
        case RowLook::Chosen: return {46, 8, 27, 46};
        case RowLook::Hovered: return {14, 14, 14, 14};
        case RowLook::Plain: break;
    }
    return {6, 6, 6, 6};
}

float message_box_text_width(Rect free) { return free.width() - 16; }

MessageBoxLayout message_box_layout(Rect free, const std::vector<FittedText>& message_lines,
                                    const std::vector<std::string>& activity_lines,
                                    std::optional<Point> download_figures_size, const MeasureText& measure_activity) {
    MessageBoxLayout layout;
    const float button_line = free.bottom - 58;
    layout.button_line = button_line;
    layout.box = {free.left, std::max(button_line - 92, free.top + 4), free.right, button_line - 12};
    layout.busy_position = {free.left + 8, layout.box.top + 6};
    layout.has_box = layout.box.top <= layout.box.bottom;
    if (!layout.has_box) return layout;

    float highest = layout.box.top + 2;
    if (download_figures_size) {
        // Under the busy line (13 px text from box top + 6); the figures end
        // 8 from the box's right as the lines start 8 from its left, and
        // are centred on the bar.
        const float bar_top = layout.box.top + 25;
        const Point figures_at{free.right - 8 - download_figures_size->x,
                               bar_top + download_bar_height / 2 - download_figures_size->y / 2};
        const float bar_right = std::max(free.left + 8, figures_at.x - 10);
        layout.download =
            DownloadBarLayout{{free.left + 8, bar_top, bar_right, bar_top + download_bar_height}, figures_at};
        highest = layout.download->track.bottom + 2;
    }
    float y = button_line - 18;
    bool room = true;
    for (auto line = message_lines.rbegin(); room && line != message_lines.rend(); ++line) {
        y -= 15;
        if (y < highest) room = false;
        else layout.lines.push_back({BoxLineKind::Message, line->text, y, 0, line->cut});
    }
    const float text_width = message_box_text_width(free);
    for (std::size_t index = activity_lines.size(); room && index-- > 0;) {
        y -= 14;
        if (y < highest) {
            room = false;
            break;
        }
        const std::string& whole = activity_lines[index];
        FittedText shown{cut_activity_line(whole), false};
        shown.cut = shown.text != whole;
        if (measure_activity) {
            FittedText fitted = fit_text_end(shown.text, text_width, measure_activity);
            shown = {std::move(fitted.text), shown.cut || fitted.cut};
        }
        layout.lines.push_back({BoxLineKind::Activity, std::move(shown.text), y, index, shown.cut});
    }
    return layout;
}

Rect download_bar_fill(Rect track, std::optional<float> fraction, float t) {
    if (fraction)
        return {track.left, track.top, track.left + track.width() * std::clamp(*fraction, 0.0f, 1.0f), track.bottom};
    const float piece = track.width() * 0.3f;
    // 0 -> 1 -> 0: across and back, so the piece never jumps.
    const float phase = std::fmod(std::max(t, 0.0f) / download_bar_slide_seconds, 2.0f);
    const float along = phase <= 1 ? phase : 2 - phase;
    const float left = track.left + (track.width() - piece) * along;
    return {left, track.top, left + piece, track.bottom};
}

}  // namespace zelk::gui
