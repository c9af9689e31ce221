// The animated sunset and the title art behind the card.
#pragma once

#include "gui/layout/backdrop_geometry.h"

#include <imgui.h>

namespace zelk::gui {

void paint_backdrop(ImDrawList& list, Rect window, float t);
void paint_palm(ImDrawList& list, const PalmShape& palm);

}  // namespace zelk::gui
