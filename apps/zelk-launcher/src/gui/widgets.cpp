#include "gui/widgets.h"

#include "gui/fonts.h"
#include "gui/layout/card_layout.h"
#include "gui/layout/colour.h"
#include "gui/layout/text_rules.h"
#include "gui/painter.h"

#include <imgui_internal.h>

#include <algorithm>
#include <string>

namespace zelk::gui {
namespace {

constexpr float small_button_text_size = 12.5f;

}  // namespace

void paint_halo(ImDrawList& list, Rect rect, float corner_radius, Rgba colour, float intensity) {
    for (const HaloRing& ring : halo_rings(rect, corner_radius, colour, intensity)) {
        outline_centred(list, ring.rect, ring.colour, ring.corner_radius, halo_ring_thickness);
    }
}

bool zelk_button(Rect rect, std::string_view label, Rgba colour, bool primary, bool enabled, float t) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGui::PushID("zelk-button");
    const ImGuiID id = window->GetID(label.data(), label.data() + label.size());
    ImGui::PopID();
    const ImRect bounds({rect.left, rect.top}, {rect.right, rect.bottom});

    bool hovered = false, clicked = false;
    if (enabled) {
        if (ImGui::ItemAdd(bounds, id)) {
            bool held = false;
            clicked = ImGui::ButtonBehavior(bounds, id, &hovered, &held);
        }
    } else {
        ImGui::ItemAdd(bounds, id, nullptr, ImGuiItemFlags_Disabled);
    }

    const ButtonLook look = zelk_button_look(colour, primary, enabled, hovered, t);
    ImDrawList& list = *window->DrawList;
    paint_halo(list, rect, button_corner_radius, look.colour, look.halo_intensity);
    fill_rect(list, rect, look.fill, button_corner_radius);
    if (look.highlight) fill_rect_with_corners(list, button_highlight_rect(rect), button_highlight_fill, 8, 8, 2, 2);
    outline_inside(list, rect, look.colour, button_corner_radius, button_border_width);

    const std::string spaced = hair_spaced(label);
    // The stroke doubled 0.8 px to the right widens the label by as much. A
    // size between the baked ones is scaled from the nearest, so its width
    // is measured again.
    float label_size = look.label_size;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const float fitted = fitted_label_size(label_size, text_size(label_size, spaced).x + 0.8f, rect);
        if (fitted == label_size) break;
        label_size = fitted;
    }
    const Point size = text_size(label_size, spaced);
    const Point centre = rect.centre();
    const Point at{centre.x - size.x / 2, centre.y - size.y / 2};
    draw_text(list, label_size, at, look.label_colour, spaced);
    draw_text(list, label_size, {at.x + 0.8f, at.y}, look.label_colour, spaced);
    return clicked;
}

float small_button_width(std::string_view text) {
    return text_size(small_button_text_size, text).x + ImGui::GetStyle().FramePadding.x * 2;
}

bool small_button(std::string_view text) {
    ImGui::PushFont(font_for_size(small_button_text_size));
    ImGui::PushStyleColor(ImGuiCol_Text, toolkit_colour(palette::cyan));
    ImGui::PushStyleColor(ImGuiCol_Button, toolkit_colour({3, 17, 18, 18}));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, toolkit_colour({8, 45, 48, 48}));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, toolkit_colour({12, 68, 72, 72}));
    ImGui::PushStyleColor(ImGuiCol_Border, toolkit_colour({22, 114, 120, 120}));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6.0f);
    const std::string owned(text);
    const bool clicked = ImGui::Button(owned.c_str());
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(5);
    ImGui::PopFont();
    return clicked;
}

void whole_text_tooltip(std::string_view whole, bool click_shows_it) {
    constexpr float size = 12;
    ImGui::BeginTooltip();
    ImGui::PushFont(font_for_size(size));
    // At most some 90 characters a line, and never wider than the window:
    // a long path wraps inside it.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::min(60 * size, ImGui::GetIO().DisplaySize.x - 60));
    if (!whole.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, toolkit_colour(palette::white));
        ImGui::TextUnformatted(whole.data(), whole.data() + whole.size());
        ImGui::PopStyleColor();
    }
    if (click_shows_it) {
        ImGui::PushStyleColor(ImGuiCol_Text, toolkit_colour(palette::muted));
        ImGui::TextUnformatted(click_to_show_hint.data(), click_to_show_hint.data() + click_to_show_hint.size());
        ImGui::PopStyleColor();
    }
    ImGui::PopTextWrapPos();
    ImGui::PopFont();
    ImGui::EndTooltip();
}

void label(std::string_view text, float size, Rgba colour) {
    ImGui::PushFont(font_for_size(size));
    ImGui::PushStyleColor(ImGuiCol_Text, toolkit_colour(colour));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

}  // namespace zelk::gui
