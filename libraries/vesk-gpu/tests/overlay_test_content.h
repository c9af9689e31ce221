// The overlay's test content as players see it: two panels and a notice
// that the in-process tests set directly and the title tests' probe mod
// sets through the mod API (mods/zelk-host/tests/test-mods), and what a
// screenshot of a frame must show of them, by the numbers of the layout
// rules (24, H / 5, 7H / 8, max(14, H / 60)...), not by the code's own.
//
//   panel 0, 24 columns: "Zelk overlay" in style 1 on a row of style 2,
//            a rule (style 3), "own colour" at column 2 in (10, 200, 30)
//   panel 1, 12 columns: "right" in style 0
//   a notice "saved" of the mod "zelk"
#pragma once

#include "zelk/testing/screen.h"

#include <string>
#include <vector>

namespace vesk::gpu::testing {

inline constexpr zelk::testing::Colour panel_background{18, 18, 22}, band{60, 80, 120}, rule{90, 90, 90};
inline constexpr zelk::testing::Colour gold{255, 210, 90}, own_colour{10, 200, 30}, white{235, 235, 235},
    blue{130, 200, 255};

// A bitmap's place in a W x H frame, by the layout rules.
struct Box {
    int x, y, width, height;
};
int char_height(int frame_height);
// part 0 and 1: the panels; 2: the notices.
Box panel_box(int part, int columns, int rows, int frame_width, int frame_height);

bool looks_like(zelk::testing::Colour a, zelk::testing::Colour b, int tolerance = 2);
// Pixels of one colour in a box (glyphs are drawn without antialiasing).
int pixels_of(const zelk::testing::Screenshot& shot, Box box, zelk::testing::Colour colour);
std::string at(int x, int y, zelk::testing::Colour colour);

// How the character cells of a bitmap's rows read in a frame this high:
// per row, '#' for a cell with ink in it and ' ' for one without, `columns`
// cells from column 0. A cell is read in its inner columns, so a glyph that
// reaches a pixel past its cell does not count.
std::vector<std::string> inked_cells(const zelk::testing::Screenshot& shot, Box bitmap, int rows, int columns,
                                     int frame_height);
// The same for rows of (ASCII) text: '#' for a character, ' ' for a space
// and past the text's end.
std::vector<std::string> cells_of(const std::vector<std::string>& rows, int columns);

// Checks (with gtest) that a screenshot of a frame of this size shows the
// test content where and how the layout rules put it.
void expect_the_test_content(const zelk::testing::Screenshot& shot, int width, int height);

}  // namespace vesk::gpu::testing
