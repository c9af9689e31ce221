#include "gui/frame.h"

#include "gui/backdrop.h"
#include "gui/layout/card_layout.h"
#include "gui/layout/card_texts.h"
#include "gui/layout/colour.h"
#include "gui/painter.h"
#include "gui/widgets.h"
#include "gui/window_actions.h"
#include "main/entry/launcher_version.h"

#include <imgui.h>

namespace zelk::gui {
namespace {

constexpr float card_corner_text_size = 11;

}  // namespace

float animation_time(const LauncherWindow& window, Clock::time_point now) {
    const auto elapsed = now - window.started_at;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - seconds);
    return static_cast<float>(seconds.count()) + static_cast<float>(nanoseconds.count()) / 1e9f;
}

void paint_window(LauncherWindow& window, Rect window_rect, float t, const PickProgram& pick) {
    constexpr ImGuiWindowFlags surface = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse;
    ImGui::SetNextWindowPos({window_rect.left, window_rect.top});
    ImGui::SetNextWindowSize({window_rect.width(), window_rect.height()});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("Zelk Launcher", nullptr, surface);
    ImGui::PopStyleVar(2);

    ImDrawList& list = *ImGui::GetWindowDrawList();
    paint_backdrop(list, window_rect, t);

    const Rect card = card_rect(window_rect);
    paint_halo(list, card, card_corner_radius, palette::accent, 0.35f);
    fill_rect(list, card, card_fill, card_corner_radius);
    outline_inside(list, card, palette::accent, card_corner_radius, 1.5f);

    const Rect content = card_content_rect(card);
    if (content.width() > 0 && content.height() > 0) {
        ImGui::SetCursorScreenPos({content.left, content.top});
        ImGui::BeginChild("card", {content.width(), content.height()}, false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                              ImGuiWindowFlags_NoBackground);
        draw_card_contents(window, content, t, pick);
        ImGui::EndChild();
    }
    const ClassifiedCandidate* chosen = chosen_row(window);
    const auto* ready = std::get_if<Ready>(&window.status);
    const std::string corner = card_corner_text(launcher_version_line(),
                                                chosen && ready ? ready->installed_build : std::nullopt);
    draw_text(list, card_corner_text_size, card_corner_text_position(card, text_size(card_corner_text_size, corner)),
              palette::muted, corner);
    ImGui::End();
}

bool draw_frame(LauncherWindow& window, Rect window_rect, Clock::time_point now, const PickProgram& pick) {
    drain_channels(window);
    // While the player reads a tooltip the close waits for the pointer to move on.
    const bool close = window.close_at && now >= *window.close_at && !window.reading_a_tooltip;
    paint_window(window, window_rect, animation_time(window, now), pick);
    return close;
}

}  // namespace zelk::gui
