// The window's font: the system's proportional UI font, baked once at every
// size the window draws text in, so no text is scaled from another size.
#pragma once

#include <imgui.h>

#include <vector>

namespace zelk::gui {

// Adds the sizes to the atlas of the current context and builds it. Falls
// back to the toolkit's built-in font when the system offers no TrueType
// font. The returned bytes must outlive the atlas's next build.
class WindowFonts {
public:
    WindowFonts();
    WindowFonts(const WindowFonts&) = delete;
    WindowFonts& operator=(const WindowFonts&) = delete;

private:
    std::vector<unsigned char> font_file_;
};

// The baked font nearest to the size, of the current context's atlas.
ImFont* font_for_size(float size);

}  // namespace zelk::gui
