// What the overlay shows: two panels of rows that mods set, and notices at
// the bottom of the screen. Written by the mod API, read by the present hook
// that draws it. Needs no OS.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::gpu {

struct PanelText {
    std::string text;  // valid UTF-8, at most 200 characters
    std::uint16_t column = 0;
    std::uint8_t style = 0;
    std::uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const PanelText&, const PanelText&) = default;
};

struct PanelRow {
    std::vector<PanelText> parts;
    std::uint8_t style = 0;
    // Carried by style 5 rows only (0 otherwise).
    std::uint8_t red = 0, green = 0, blue = 0;
    std::uint16_t value = 0;
    std::uint8_t size = 1;
    friend bool operator==(const PanelRow&, const PanelRow&) = default;
};

struct Panel {
    std::uint16_t columns = 0;
    std::vector<PanelRow> rows;
    friend bool operator==(const Panel&, const Panel&) = default;
};

struct Notice {
    std::string text;
    std::string mod_name;
    std::chrono::steady_clock::time_point expires;
};

inline constexpr std::uint32_t panel_count = 2;
// Notices kept at once; a new one beyond them pushes out the oldest, so a
// mod that notifies every tick cannot fill the memory.
inline constexpr std::size_t most_notices = 8;

// The overlay's three pictures, each drawn into a bitmap of its own.
enum class OverlayPart : std::uint8_t { panel_0, panel_1, notices };
inline constexpr std::size_t overlay_part_count = 3;

// A number per part that moves whenever the part's content changes, so a
// present redraws only what changed.
struct OverlayRevisions {
    std::array<std::uint64_t, overlay_part_count> parts{};
    friend bool operator==(const OverlayRevisions&, const OverlayRevisions&) = default;
};

class OverlayContent {
public:
    // Replaces a panel's rows; false when they were already the same.
    bool set_panel(std::uint32_t index, Panel panel);
    void clear_panel(std::uint32_t index);
    std::optional<Panel> panel(std::uint32_t index) const;

    void add_notice(Notice notice);
    // The notices still showing at this moment; expired ones are dropped.
    std::vector<Notice> notices(std::chrono::steady_clock::time_point now);
    void drop_expired(std::chrono::steady_clock::time_point now);
    // The notices a mod of this name gave (for a mod that was stopped).
    void drop_notices_of(std::string_view mod_name);

    OverlayRevisions revisions() const;
    // No panel is set and no notice is left at this moment (expired ones
    // are dropped): a present has nothing to draw.
    bool shows_nothing(std::chrono::steady_clock::time_point now);

private:
    void drop_expired_locked(std::chrono::steady_clock::time_point now);

    mutable std::mutex lock_;
    std::optional<Panel> panels_[panel_count];
    std::vector<Notice> notices_;
    OverlayRevisions revisions_;
};

// The one overlay of the process.
OverlayContent& overlay_content();

// Tick step: after the mods' callbacks, the notices that expired go.
void refresh_overlay();

}  // namespace vesk::gpu
