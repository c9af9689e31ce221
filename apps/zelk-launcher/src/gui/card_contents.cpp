#include "gui/card_contents.h"

#include "gui/fonts.h"
#include "gui/layout/card_layout.h"
#include "gui/layout/card_texts.h"
#include "gui/layout/colour.h"
#include "gui/layout/named_path.h"
#include "gui/layout/runner_rows.h"
#include "gui/layout/text_fitting.h"
#include "gui/layout/text_rules.h"
#include "gui/painter.h"
#include "gui/widgets.h"
#include "gui/window_actions.h"
#include "gui/window_status.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/path_text.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

namespace zelk::gui {
namespace {

constexpr float runner_list_max_height = 196;
constexpr float runner_row_gap = 4;
constexpr float list_label_size = 14;

// Space between the item above and the next one, the toolkit's own item
// spacing included.
void vertical_space(float amount) {
    const float extra = amount - ImGui::GetStyle().ItemSpacing.y;
    if (extra > 0) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + extra);
}

// Places the next item so that it ends at the content's right edge.
void same_line_from_right(float right_edge, float width) {
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right_edge - width));
}

std::string_view row_label(const ClassifiedCandidate& row) {
    return row.kind_or_error ? kind_display_name(*row.kind_or_error) : unknown_runner_label;
}

std::optional<RunnerKind> kind_of(const ClassifiedCandidate& row) {
    return row.kind_or_error ? std::optional(*row.kind_or_error) : std::nullopt;
}

void draw_header(LauncherWindow& window, const PickProgram& pick) {
    ImGui::AlignTextToFramePadding();
    label("YOUR RUNNERS", 15, palette::cyan);
    const float right = ImGui::GetWindowContentRegionMax().x;
    const float scan_width = small_button_width("Scan again");
    const float add_width = small_button_width("+ Add runner");
    same_line_from_right(right - scan_width - ImGui::GetStyle().ItemSpacing.x, add_width);
    if (small_button("+ Add runner")) {
        if (auto program = pick("Pick your runner's program (larp.exe, vodka.exe...)")) add_picked_runner(window, *program);
    }
    same_line_from_right(right, scan_width);
    if (small_button("Scan again")) scan_again(window);
}

struct PointerOnIt {
    bool hovered = false;
    bool clicked = false;
};

// A text painted on the draw list, as an item the pointer can rest on and
// click, where it lies.
PointerOnIt text_under_pointer(const std::string& id_text, Rect rect) {
    const ImGuiID id = ImGui::GetID(id_text.c_str());
    const ImRect bounds({rect.left, rect.top}, {rect.right, rect.bottom});
    PointerOnIt pointer;
    if (!ImGui::ItemAdd(bounds, id)) return pointer;
    bool held = false;
    pointer.clicked = ImGui::ButtonBehavior(bounds, id, &pointer.hovered, &held);
    return pointer;
}

// Whether the row's texts leave something out, for its tooltip.
bool draw_runner_row(ImDrawList& list, const ClassifiedCandidate& row, Rect rect, bool chosen, bool hovered) {
    fill_rect(list, rect, runner_row_fill(chosen ? RowLook::Chosen : hovered ? RowLook::Hovered : RowLook::Plain),
              runner_row_corner_radius);
    if (chosen) outline_inside(list, rect, palette::accent, runner_row_corner_radius, 1.5f);
    const RunnerTag tag = runner_tag(kind_of(row));
    const Rect pill = tag_pill_rect(rect, text_size(11, tag.text));
    const Rect name_clip = runner_name_clip(rect, pill);
    const FittedText name = fit_text_end(row_label(row), name_clip.right - name_clip.left, text_widths_at(15.5f));
    draw_text(list, 15.5f, {rect.left + runner_text_inset, rect.top + 7}, palette::white, name.text, name_clip);
    const Rect where_clip = runner_second_line_clip(rect);
    const FittedText where = fit_runner_second_line(text::utf8_of_path(row.candidate.exe), row.candidate.found_by,
                                                    where_clip.right - where_clip.left, text_widths_at(11.5f));
    draw_text(list, 11.5f, {rect.left + runner_text_inset, rect.top + 29}, palette::muted, where.text, where_clip);

    fill_rect(list, pill, tag_pill_fill(tag.colour), tag_pill_corner_radius);
    outline_inside(list, pill, tag.colour, tag_pill_corner_radius, 1.0f);
    draw_text(list, 11, tag_text_position(pill), tag.colour, tag.text);
    return name.cut || where.cut;
}

float runner_list_content_height(const LauncherWindow& window, float width) {
    if (window.runners.empty()) {
        // Measured with all three dots, so the list keeps its height while they change.
        const std::string text = runner_list_placeholder(window.scanning, 0.67f);
        return font_for_size(list_label_size)
            ->CalcTextSizeA(list_label_size, FLT_MAX, width, text.data(), text.data() + text.size())
            .y;
    }
    return static_cast<float>(window.runners.size()) * (runner_row_height + runner_row_gap);
}

void draw_runner_list(LauncherWindow& window, float t) {
    const float width = ImGui::GetContentRegionAvail().x;
    const float height = std::min(runner_list_content_height(window, width), runner_list_max_height);
    ImGui::BeginChild("runner-list", {0, height}, false, ImGuiWindowFlags_NoBackground);
    if (window.runners.empty()) label(runner_list_placeholder(window.scanning, t), list_label_size, palette::muted);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0});
    std::optional<std::size_t> clicked;
    ImDrawList& list = *ImGui::GetWindowDrawList();
    for (std::size_t i = 0; i < window.runners.size(); ++i) {
        const ImVec2 top_left = ImGui::GetCursorScreenPos();
        const float row_width = std::max(ImGui::GetContentRegionAvail().x - 14, 1.0f);
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::InvisibleButton("runner-row", {row_width, runner_row_height})) clicked = i;
        const bool hovered = ImGui::IsItemHovered();
        const bool visible = ImGui::IsItemVisible();  // rows scrolled out of the list cost nothing
        ImGui::PopID();
        const Rect rect{top_left.x, top_left.y, top_left.x + row_width, top_left.y + runner_row_height};
        const bool chosen = window.selection_is_listed && window.selected_index == i;
        if (chosen && window.scroll_to_chosen) {
            ImGui::ScrollToRect(ImGui::GetCurrentWindow(), {{rect.left, rect.top}, {rect.right, rect.bottom}},
                                ImGuiScrollFlags_KeepVisibleEdgeY);
            window.scroll_to_chosen = false;
        }
        const ClassifiedCandidate& row = window.runners[i];
        if (visible && draw_runner_row(list, row, rect, chosen, hovered) && hovered) {
            whole_text_tooltip(fmt::format("{}\n{}   \u00b7   {}", row_label(row), text::utf8_of_path(row.candidate.exe),
                                           row.candidate.found_by),
                               false);
            window.reading_a_tooltip = true;
        }
        ImGui::Dummy({0, runner_row_gap});
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
    if (clicked) choose_row(window, *clicked);
}

// What the pointer does on a text of the window that may be cut or name a
// file or folder: its tooltip while it rests there, the hand when a click
// shows what it names, and the click.
void pointer_on_text(LauncherWindow& window, bool hovered, bool clicked, bool cut, std::string_view whole) {
    const bool names_a_path = !path_readings(whole).empty();
    if (hovered && (cut || names_a_path)) {
        whole_text_tooltip(cut ? whole : std::string_view(), names_a_path);
        if (names_a_path) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        window.reading_a_tooltip = true;
    }
    if (clicked && names_a_path) show_what_a_text_names(whole);
}

// A path of the status panel, shortened from the left to `limit` characters.
void path_label(LauncherWindow& window, const std::filesystem::path& path, std::size_t limit) {
    const std::string whole = text::utf8_of_path(path);
    const std::string shown = shorten_left(whole, limit);
    label(shown, 12, palette::muted);
    pointer_on_text(window, ImGui::IsItemHovered(), ImGui::IsItemClicked(ImGuiMouseButton_Left), shown != whole, whole);
}

void draw_status(LauncherWindow& window, const PickProgram& pick) {
    const float right = ImGui::GetWindowContentRegionMax().x;
    if (const auto* failed = std::get_if<ResolveFailed>(&window.status)) {
        const std::string message = failed->message;  // a pick below may replace the status
        label(message, 12.5f, palette::error_red);
        if (message.find("game executable") != std::string::npos && small_button("Pick the game")) {
            if (auto game = pick("Pick game_scarlett_master.exe")) change_game(window, *game);
        }
        return;
    }
    const auto* ready = std::get_if<Ready>(&window.status);
    if (ready == nullptr) return;
    const Ready shown = *ready;  // "Change" may replace the status while it is drawn

    ImGui::AlignTextToFramePadding();
    label("GAME", 12, palette::cyan);
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    path_label(window, shown.game_exe, 62);
    same_line_from_right(right, small_button_width("Change"));
    if (small_button("Change")) {
        if (auto game = pick("Pick game_scarlett_master.exe")) change_game(window, *game);
    }

    label("ZELK", 12, palette::cyan);
    ImGui::SameLine();
    path_label(window, shown.host_folder, 50);
    ImGui::SameLine();
    if (shown.installed) label("installed", 12, palette::ok_green);
    else label("not yet", 12, palette::amber);
    if (shown.note) label(*shown.note, 12, palette::amber);
    if (const auto note = older_copies_note(shown.older_copies)) label(*note, 12, palette::muted);
}

void draw_message_box_and_buttons(LauncherWindow& window, Rect content, float t) {
    const Rect free{content.left, ImGui::GetCursorScreenPos().y, content.right, content.bottom};
    const std::vector<FittedText> message_lines =
        window.message ? wrap_message(*window.message, message_box_text_width(free), text_widths_at(13))
                       : std::vector<FittedText>{};
    const std::string figures = window.download ? download_figures(*window.download) : std::string();
    const MessageBoxLayout layout =
        message_box_layout(free, message_lines, window.lines,
                           window.download ? std::optional(text_size(11, figures)) : std::nullopt, text_widths_at(11));
    ImDrawList& list = *ImGui::GetWindowDrawList();
    if (layout.has_box) fill_rect(list, layout.box, message_box_fill, 6);
    const Rgba message_colour = window.message_ok ? palette::ok_green : palette::error_red;
    const bool message_cut = std::ranges::any_of(message_lines, &FittedText::cut);
    for (std::size_t index = 0; index < layout.lines.size(); ++index) {
        const PlacedLine& line = layout.lines[index];  // a message line's index is its place from the bottom
        const bool message = line.kind == BoxLineKind::Message;
        const float size = message ? 13 : 11;
        const Rgba colour = message ? message_colour : palette::log_text;
        const Point at{free.left + 8, line.y};
        draw_text(list, size, at, colour, line.text);
        // The message's lines stand for the whole message, an activity line
        // for itself.
        const std::string_view whole = message ? std::string_view(*window.message) : window.lines[line.source];
        const Point shown = text_size(size, line.text);
        const auto [hovered, clicked] = text_under_pointer(
            message ? fmt::format("box-message-{}", index) : fmt::format("box-activity-{}", line.source),
            {at.x, at.y, at.x + shown.x, at.y + shown.y});
        if (hovered && !path_readings(whole).empty())
            list.AddLine({at.x, at.y + shown.y}, {at.x + shown.x, at.y + shown.y}, toolkit_colour(colour));
        pointer_on_text(window, hovered, clicked, message ? message_cut : line.cut, whole);
    }
    if (window.busy) {
        draw_text(list, 13, layout.busy_position, palette::amber, busy_line(*window.busy, t));
    }
    if (layout.download && window.download) {
        const Rect track = layout.download->track;
        fill_rect(list, track, download_bar_track_fill, download_bar_corner_radius);
        fill_rect(list, download_bar_fill(track, download_fraction(*window.download), t), palette::cyan,
                  download_bar_corner_radius);
        draw_text(list, 11, layout.download->figures_position, palette::muted, figures);
    }

    const ButtonRow row = button_row(free.left, free.right, layout.button_line);
    const ClassifiedCandidate* chosen = chosen_row(window);
    const ButtonsEnabled enabled = buttons_enabled(!window.busy.has_value(), std::holds_alternative<Ready>(window.status),
                                                   chosen != nullptr ? kind_of(*chosen) : std::nullopt);
    std::optional<InstallMode> pressed;
    if (zelk_button(row.play, "PLAY", palette::accent, true, enabled.play, t)) pressed = InstallMode::Play;
    if (zelk_button(row.install_only, "INSTALL ONLY", palette::cyan, false, enabled.install_only, t)) {
        pressed = InstallMode::InstallOnly;
    }
    if (zelk_button(row.mods_folder, "MODS FOLDER", palette::muted, false, enabled.mods_folder, t)) {
        pressed = InstallMode::OpenModsFolder;
    }
    if (pressed) start_action(window, *pressed);
}

}  // namespace

void draw_card_contents(LauncherWindow& window, Rect content, float t, const PickProgram& pick) {
    window.reading_a_tooltip = false;
    draw_header(window, pick);
    vertical_space(6);
    draw_runner_list(window, t);
    vertical_space(10);
    draw_status(window, pick);
    draw_message_box_and_buttons(window, content, t);
}

}  // namespace zelk::gui
