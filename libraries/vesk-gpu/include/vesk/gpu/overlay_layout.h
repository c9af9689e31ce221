// Where and how the overlay's pictures are drawn into a frame: the font's
// size, each bitmap's size and place, the row backgrounds, where each text
// goes and in which colour, and the rows the notices make. Needs no OS; the
// GDI drawing only carries out these plans.
#pragma once

#include "vesk/gpu/overlay_content.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::gpu {

struct FrameSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

struct FontMetrics {
    int char_height = 0;  // ch: 14, or H / 60 when larger
    int char_width = 0;   // cw: ch / 2
    int row_height = 0;   // rh: ch + 2
    friend bool operator==(const FontMetrics&, const FontMetrics&) = default;
};
FontMetrics font_metrics(FrameSize frame);

struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
// Every bitmap is filled with this first.
inline constexpr Rgb bitmap_background{18, 18, 22};

struct PixelPoint {
    int x = 0, y = 0;
    friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct FilledRect {
    PixelRect rect;
    Rgb colour;
    friend bool operator==(const FilledRect&, const FilledRect&) = default;
};

struct TextRun {
    PixelPoint at;  // the top left of the text's cell
    Rgb colour;
    std::string text;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// One bitmap to draw: its size, the row backgrounds over the fill and the
// texts over those. Every rectangle lies inside the bitmap and every text
// starts inside it; a bitmap of width or height 0 draws nothing.
struct BitmapPlan {
    int width = 0, height = 0;
    std::vector<FilledRect> fills;
    std::vector<TextRun> texts;
};

// A panel's (or the notices') rows as a bitmap for a frame of this size:
// columns x cw + 16 by rows x rh + 12, capped at the frame. Rows and texts
// that fall outside the capped bitmap are left out.
BitmapPlan plan_bitmap(const Panel& panel, FrameSize frame);
FrameSize bitmap_size(const Panel& panel, FrameSize frame);

// One row of that bitmap on its own: its band, rh pixels high from
// i x rh + 6 across the whole width (cut to the bitmap), holds everything
// the row draws, its background and its texts in their cells (the cells of
// a monospaced font are exactly rh - 2 high, from i x rh + 8), so a row
// drawn again changes no pixel outside its band. Texts are clipped to it.
struct RowPlan {
    PixelRect band;
    std::vector<FilledRect> fills;  // in the bitmap's coordinates, like the texts
    std::vector<TextRun> texts;
};
// Row `index` of the panel; nothing when it starts below the capped bitmap
// (or the bitmap is empty).
std::optional<RowPlan> plan_row(const Panel& panel, std::size_t index, FrameSize frame);
// Just that band, in a bitmap of this size; nothing when no pixel of it
// lies inside the bitmap.
std::optional<PixelRect> row_band(std::size_t index, FontMetrics metrics, FrameSize bitmap);
// The bitmap's rows above row 0's band: the fill's alone, whatever the rows.
inline constexpr int row_inset = 6;

// Where a bitmap of this size goes in the frame: panel 0 at (24, H / 5),
// panel 1 against the right edge 24 from the top, the notices centred with
// their bottom at 7H / 8; a negative coordinate becomes 0.
PixelPoint place_bitmap(OverlayPart part, int width, int height, FrameSize frame);

// The colour of a text part by its style (7 and above: its own bytes).
Rgb text_colour(const PanelText& part);

// The rows the notices make in a frame of this size, oldest first: the
// mod's name, then the text, wrapped into as many rows as it takes to fit
// the frame's width ((W - 16) / cw characters, at most 120), broken at
// spaces, and inside a word (after a backslash or slash first) only where
// the word alone is wider than a row. A notice's later rows start two
// columns in. Rows that would not fit the frame's height are left out: the
// newest notices keep theirs, and each notice its first rows.
Panel notices_panel(const std::vector<Notice>& notices, FrameSize frame);

// What the overlay shows at once, for its log line; nothing when it shows
// nothing.
struct ShownSummary {
    std::string what;  // "panel 0", "panel 0 and panel 1 and 2 notices", ...
    std::size_t rows = 0;
    friend bool operator==(const ShownSummary&, const ShownSummary&) = default;
};
std::optional<ShownSummary> shown_summary(const std::optional<Panel>& panel_0, const std::optional<Panel>& panel_1,
                                          std::size_t notices);

}  // namespace vesk::gpu
