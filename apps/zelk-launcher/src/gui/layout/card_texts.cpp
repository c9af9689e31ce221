/*
 * Turns state passed in by the caller into finished display text and keeps nothing between calls;
 * the moving lines hand t on to with_animated_dots.
 */
#include "gui/layout/card_texts.h"

#include "gui/layout/text_rules.h"

#include <fmt/format.h>


namespace zelk::gui {

std::string runner_list_placeholder(bool scanning, float t) {
    if (scanning) return with_animated_dots("Looking for runners on this PC", t);
    return "No runner found yet. Press \"+ Add runner\" and pick your runner's program.";
}

std::string busy_line(InstallMode action, float t) {
    // Also the text for OpenModsFolder, which is why that case only breaks; a value matching no
    // case would show it too.
    std::string_view text = "Opening the mods folder";
    switch (action) {
        case InstallMode::Play: text = "Getting Zelk ready and starting the game"; break;
        case InstallMode::InstallOnly: text = "Installing Zelk"; break;
        case InstallMode::OpenModsFolder: break;
    }
    return with_animated_dots(text, t);
}

std::optional<std::string_view> older_copies_note(std::size_t older_copies) {
    if (older_copies == 0) return std::nullopt;
    // The same wording serves one copy or twenty. The view points at a literal, so it stays valid
    // after the return.
    return "An older Zelk copy in a later folder is ignored by this runner.";
}

std::string card_corner_text(std::string_view version_line, std::optional<std::uint32_t> installed_build) {
    // Tests presence, not the number: a recorded build 0 is still shown.
    if (!installed_build) return std::string(version_line);
    return fmt::format("{}   \u00b7   Zelk build {}", version_line, *installed_build);
}

}  // namespace zelk::gui
