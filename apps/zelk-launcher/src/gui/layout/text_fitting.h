// Texts made to fit a width on screen: what does not fit ends in "…" at a
// word's end where one is near, never in the middle of a letter, and the
// caller learns that something was left out (to show the whole text on
// hover). Widths come from the caller's font through `MeasureText`.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::gui {

// The width of a text as it is drawn.
using MeasureText = std::function<float(std::string_view)>;

struct FittedText {
    std::string text;
    bool cut = false;  // something of the whole text is not shown
    bool operator==(const FittedText&) const = default;
};

// The text when it fits `width`; otherwise its longest start that fits with
// "…" after it, taken back to the end of its last whole word when that
// keeps at least half of it, without the spaces and commas before the "…".
// A width too small for even one character and the "…" gives the "…".
FittedText fit_text_end(std::string_view text, float width, const MeasureText& measure);

// A runner row's second line, "{path}   ·   {found by}": the path shortened
// from the left (as shorten_left does) to at most 58 characters, and
// further while the line is wider than `width`, down to 12 characters;
// only then is the line cut at its end.
FittedText fit_runner_second_line(std::string_view path, std::string_view found_by, float width,
                                  const MeasureText& measure);

// The result message's lines as the message box shows them: what follows a
// line feed below what comes before it, each part wrapped at 84 characters
// (wrap_words), and a line still wider than `width` wrapped again at that
// width; only a word wider than the width by itself is cut.
std::vector<FittedText> wrap_message(std::string_view message, float width, const MeasureText& measure);

}  // namespace zelk::gui
