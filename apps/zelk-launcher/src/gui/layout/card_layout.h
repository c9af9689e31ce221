// Where the card, its halo, its buttons, the runner rows' tag pills and the
// message box's lines go, and how the custom buttons look in each state.
#pragma once

#include "gui/layout/shapes.h"
#include "gui/layout/text_fitting.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace zelk::gui {

// The card inside the window rectangle: 28 from the left, 118 from the top,
// 0.58 of the width but at most 620 wide, 28 above the bottom.
Rect card_rect(Rect window);
inline constexpr float card_corner_radius = 12;
inline constexpr Rgba card_fill{9, 2, 23, 226};
// The card's contents keep 18 from every edge.
Rect card_content_rect(Rect card);
// Where the corner text of that size goes: in the card's margin under its
// contents, ending at their right edge, centred on the margin's height.
Point card_corner_text_position(Rect card, Point text_size);

// One unfilled rounded rectangle of a halo, 2.5 px wide, centred on its edge.
struct HaloRing {
    Rect rect;
    float corner_radius = 0;
    Rgba colour;
    bool operator==(const HaloRing&) const = default;
};
inline constexpr float halo_ring_thickness = 2.5f;
// Six rings, innermost first (so the outermost is drawn last).
std::array<HaloRing, 6> halo_rings(Rect rect, float corner_radius, Rgba colour, float intensity);

// What a zelk_button paints in its current state.
struct ButtonLook {
    Rgba colour;           // border and halo colour (dimmed when disabled)
    float halo_intensity = 0;
    Rgba fill;             // the rounded body
    bool highlight = false;  // the primary button's top-half sheen
    Rgba label_colour;
    float label_size = 0;
    bool operator==(const ButtonLook&) const = default;
};
ButtonLook zelk_button_look(Rgba colour, bool primary, bool enabled, bool hovered, float t);
inline constexpr float button_corner_radius = 10;
inline constexpr float button_border_width = 2.0f;
inline constexpr Rgba button_highlight_fill{28, 28, 28, 28};
// The sheen over the top half, inset by 3.
Rect button_highlight_rect(Rect button);

struct ButtonRow {
    Rect play;
    Rect install_only;
    Rect mods_folder;
};
// The three big buttons from the free area's left and right and B, the line
// 58 above the card content's bottom.
ButtonRow button_row(float left, float right, float button_line);

// A button's label keeps this far from either side of the button, its
// border included.
inline constexpr float button_label_margin = 10;
// The font size a button's label is drawn at: its own, or when the label is
// wider than the button leaves room for (at the narrowest window, "MODS
// FOLDER"), the size that makes it fit exactly. `width_at_size` is the
// label's width at `size`.
float fitted_label_size(float size, float width_at_size, Rect button);

// The tag pill of a runner row for a tag text of the given size, and where
// the text goes inside it.
Rect tag_pill_rect(Rect row, Point text_size);
Point tag_text_position(Rect pill);
// Where a row's texts may be drawn, so that neither runs into what is
// beside it: its name ends short of its pill, its second line inside the
// row, each 12 from the row's edges as they start.
Rect runner_name_clip(Rect row, Rect pill);
Rect runner_second_line_clip(Rect row);
inline constexpr float runner_text_inset = 12;
Rgba tag_pill_fill(Rgba tag_colour);
inline constexpr float tag_pill_corner_radius = 9;

enum class RowLook { Chosen, Hovered, Plain };
Rgba runner_row_fill(RowLook look);
inline constexpr float runner_row_height = 50;
inline constexpr float runner_row_corner_radius = 8;

// The message box under the status panel and the lines that fit in it.
enum class BoxLineKind { Message, Activity };
struct PlacedLine {
    BoxLineKind kind;
    std::string text;  // as shown: activity lines already cut
    float y = 0;       // top of the text
    // The activity line it shows (its index), or the message's line.
    std::size_t source = 0;
    bool cut = false;  // something of its whole text is not shown
    bool operator==(const PlacedLine&) const = default;
};
// While zelk.dll downloads: a thin bar under the busy line, its figures
// beside it at the box's right, both at the top of the message box.
struct DownloadBarLayout {
    Rect track;               // the whole bar
    Point figures_position;   // top-left of the figures text
    bool operator==(const DownloadBarLayout&) const = default;
};
struct MessageBoxLayout {
    bool has_box = false;  // false when the free space is too small for it
    Rect box;
    std::vector<PlacedLine> lines;  // bottom-most first
    Point busy_position;            // drawn whatever the space
    float button_line = 0;          // B
    std::optional<DownloadBarLayout> download;  // only in a box, only while a download shows
};
// `free` is the space under the status panel down to the card content's
// bottom; `message_lines` the wrapped result message, `activity_lines` all
// activity lines, oldest first; `download_figures_size` the size of the
// figures text while a download shows. The activity lines then keep below
// the bar. With `measure_activity` (their font's widths), an activity line
// wider than the box's text room, 8 short of either side, is cut to fit.
MessageBoxLayout message_box_layout(Rect free, const std::vector<FittedText>& message_lines,
                                    const std::vector<std::string>& activity_lines,
                                    std::optional<Point> download_figures_size = std::nullopt,
                                    const MeasureText& measure_activity = {});
// The room a line of the box has: its width between the lines' margins.
float message_box_text_width(Rect free);
inline constexpr Rgba message_box_fill{0, 0, 0, 120};

// What of the track is filled: from its left the part that has arrived, or
// without a known total a short piece that slides to and fro with the
// animation time t and claims no part.
Rect download_bar_fill(Rect track, std::optional<float> fraction, float t);
inline constexpr float download_bar_height = 4;
inline constexpr float download_bar_corner_radius = 2;
inline constexpr Rgba download_bar_track_fill{9, 48, 51, 51};  // cyan at a fifth
inline constexpr float download_bar_slide_seconds = 1.2f;      // one way across

}  // namespace zelk::gui
