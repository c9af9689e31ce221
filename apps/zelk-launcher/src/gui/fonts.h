// The window's font: the system's proportional UI font, baked once at every
// size the window draws text in, so no text is scaled from another size.
#pragma once

#include <imgui.h>

#include <vector>

namespace zelk::gui {

// Adds the sizes to the atlas of the current context and builds it. Falls
// back to the toolkit's built-in font when the system offers no TrueType
// font. The returned bytes must outlive the atlas's next build.
//
// On a scaled display each size is baked at `scale` times as many pixels and
// the toolkit draws it back at the size asked for (io.FontGlobalScale), so
// text stays sharp in a window drawn at that scale.
class WindowFonts {
public:
    explicit WindowFonts(float scale = 1.0f) { bake(scale); }
    WindowFonts(const WindowFonts&) = delete;
    WindowFonts& operator=(const WindowFonts&) = delete;

    // Clears the atlas and bakes every size again for `scale`.
    void bake(float scale);

private:
    std::vector<unsigned char> font_file_;
};

// The baked font nearest to the size (in the window's unscaled units), of
// the current context's atlas.
ImFont* font_for_size(float size);

}  // namespace zelk::gui
