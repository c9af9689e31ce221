#include "overlay_test_content.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

namespace vesk::gpu::testing {

using zelk::testing::Colour;
using zelk::testing::colour_distance;
using zelk::testing::Screenshot;

int char_height(int frame_height) { return std::max(14, frame_height / 60); }
Box panel_box(int part, int columns, int rows, int frame_width, int frame_height) {
    const int ch = char_height(frame_height), cw = ch / 2, rh = ch + 2;
    const int width = std::min(columns * cw + 16, frame_width), height = std::min(rows * rh + 12, frame_height);
    if (part == 0) return {24, frame_height / 5, width, height};
    if (part == 1) return {std::max(frame_width - 24 - width, 0), 24, width, height};
    return {std::max((frame_width - width) / 2, 0), std::max(7 * frame_height / 8 - height, 0), width, height};
}

bool looks_like(Colour a, Colour b, int tolerance) { return colour_distance(a, b) <= tolerance; }

int pixels_of(const Screenshot& shot, Box box, Colour colour) {
    int count = 0;
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x) count += looks_like(shot.at(x, y), colour) ? 1 : 0;
    return count;
}

std::string at(int x, int y, Colour c) { return fmt::format("({}, {}) is ({}, {}, {})", x, y, c.r, c.g, c.b); }

std::vector<std::string> inked_cells(const Screenshot& shot, Box bitmap, int rows, int columns, int frame_height) {
    const int ch = char_height(frame_height), cw = ch / 2, rh = ch + 2;
    std::vector<std::string> read;
    for (int row = 0; row < rows; ++row) {
        std::string cells;
        for (int column = 0; column < columns; ++column) {
            const Box cell{bitmap.x + 8 + column * cw + 1, bitmap.y + 8 + row * rh, cw - 2, ch};
            const int background = pixels_of(shot, cell, panel_background);
            cells += background < cell.width * cell.height ? '#' : ' ';
        }
        read.push_back(cells);
    }
    return read;
}

std::vector<std::string> cells_of(const std::vector<std::string>& rows, int columns) {
    std::vector<std::string> cells;
    for (const std::string& row : rows) {
        std::string line(static_cast<std::size_t>(columns), ' ');
        for (std::size_t column = 0; column < row.size() && column < line.size(); ++column)
            if (row[column] != ' ') line[column] = '#';
        cells.push_back(line);
    }
    return cells;
}

// The three pictures of the test content in a frame of this size. The
// title's own colour is read in the frame's corner: a back buffer in sRGB
// stores the title's clear colour in other bytes, the overlay's the same.
void expect_the_test_content(const Screenshot& shot, int width, int height) {
    const Colour backdrop = shot.at(width - 1, height - 1);
    ASSERT_FALSE(looks_like(backdrop, panel_background, 6)) << "the frame's corner shows the title";
    const int ch = char_height(height), cw = ch / 2, rh = ch + 2;
    const Box left = panel_box(0, 24, 3, width, height);
    for (const auto& [x, y] : {std::pair{left.x, left.y}, {left.x + left.width - 1, left.y},
                              {left.x, left.y + left.height - 1}, {left.x + left.width - 1, left.y + left.height - 1}})
        EXPECT_TRUE(looks_like(shot.at(x, y), panel_background)) << "panel 0's corner " << at(x, y, shot.at(x, y));
    EXPECT_TRUE(looks_like(shot.at(left.x - 1, left.y + 5), backdrop)) << "left of panel 0";
    EXPECT_TRUE(looks_like(shot.at(left.x + 5, left.y - 1), backdrop)) << "above panel 0";
    EXPECT_TRUE(looks_like(shot.at(left.x + 5, left.y + left.height), backdrop)) << "below panel 0";
    // Row 0's band of style 2, right of its text; row 1's rule.
    const int band_y = left.y + 6 + rh / 2;
    EXPECT_TRUE(looks_like(shot.at(left.x + left.width - 3, band_y), band)) << at(left.x + left.width - 3, band_y, shot.at(left.x + left.width - 3, band_y));
    EXPECT_TRUE(looks_like(shot.at(left.x + 1, band_y), band));
    const int rule_y = left.y + rh + 6 + rh / 2;
    EXPECT_TRUE(looks_like(shot.at(left.x + left.width / 2, rule_y), rule)) << at(left.x + left.width / 2, rule_y, shot.at(left.x + left.width / 2, rule_y));
    EXPECT_TRUE(looks_like(shot.at(left.x + left.width / 2, rule_y - 1), panel_background));
    EXPECT_TRUE(looks_like(shot.at(left.x + 7, rule_y), panel_background)) << "the rule starts 8 pixels in";
    // Texts in their colours, in their cells.
    EXPECT_GT(pixels_of(shot, {left.x + 8, left.y + 8, 12 * cw, ch}, gold), 10) << "\"Zelk overlay\" in style 1";
    EXPECT_GT(pixels_of(shot, {left.x + 8 + 2 * cw, left.y + 8 + 2 * rh, 10 * cw, ch}, own_colour), 10)
        << "\"own colour\" at column 2 of row 2";
    EXPECT_EQ(pixels_of(shot, {left.x + 8, left.y + 8 + 2 * rh, 2 * cw, ch}, own_colour), 0) << "nothing left of column 2";

    const Box right = panel_box(1, 12, 1, width, height);
    EXPECT_TRUE(looks_like(shot.at(width - 25, 25), panel_background)) << "panel 1 ends 24 pixels from the right";
    EXPECT_TRUE(looks_like(shot.at(width - 24, 25), backdrop));
    EXPECT_TRUE(looks_like(shot.at(right.x, right.y), panel_background));
    EXPECT_TRUE(looks_like(shot.at(right.x - 1, right.y), backdrop));
    EXPECT_GT(pixels_of(shot, {right.x + 8, right.y + 8, 5 * cw, ch}, white), 10) << "\"right\" in style 0";

    // "zelk saved": the name at column 0, the text at column 5.
    const Box notice = panel_box(2, 10, 1, width, height);
    const int bottom = 7 * height / 8;
    EXPECT_TRUE(looks_like(shot.at(notice.x, bottom - 1), panel_background)) << "the notice ends at 7H/8";
    EXPECT_TRUE(looks_like(shot.at(notice.x, bottom), backdrop));
    EXPECT_TRUE(looks_like(shot.at(notice.x + notice.width - 1, notice.y), panel_background));
    EXPECT_TRUE(looks_like(shot.at(notice.x + notice.width, notice.y), backdrop)) << "the notice is centred";
    EXPECT_TRUE(looks_like(shot.at(notice.x - 1, notice.y), backdrop));
    EXPECT_GT(pixels_of(shot, {notice.x + 8, notice.y + 8, 4 * cw, ch}, blue), 5) << "the mod's name";
    EXPECT_GT(pixels_of(shot, {notice.x + 8 + 5 * cw, notice.y + 8, 5 * cw, ch}, white), 5) << "the notice's text";
}

}  // namespace vesk::gpu::testing
