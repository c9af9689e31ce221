// The marker texts inside a runner program that tell its kind, and a scan
// that finds them all in one pass over the program's bytes, chunk by chunk,
// so a program of hundreds of megabytes is never held in memory whole.
#pragma once

#include "runners/runner_contract.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zelk {

// Each one an exact, case-sensitive ASCII byte sequence.
enum class Marker : std::uint8_t {
    LarpNoMods,      // "LARP_NO_MODS": the no-mods switch
    LarpMods,        // "LARP_MODS": the mod API (also inside "LARP_MODS_DIR")
    LarpModsDir,     // "LARP_MODS_DIR": the mods-dir variable
    DarnerNoMods,    // "DARNER_NO_MODS"
    JaxeNoMods,      // "JAXE_NO_MODS"
    VictoryMods,     // "VICTORY_MODS": ReVIctory, together with "revictory"
    ReVIctoryName,   // "revictory"
    VictoryDataDir,  // "VICTORY_DATA_DIR": victory, as is "VICTORY_HOME"
    VictoryHome,     // "VICTORY_HOME"
};

// Most are the names of the variables the runner reads.
inline constexpr std::array<std::string_view, 9> marker_texts = {
    runner_contract::larp_no_mods_variable.text(),   runner_contract::larp_mods_variable.text(),
    runner_contract::larp_mods_dir_variable.text(),  runner_contract::darner_no_mods_variable.text(),
    runner_contract::jaxe_no_mods_variable.text(),   runner_contract::victory_mods_variable.text(),
    "revictory",                                     "VICTORY_DATA_DIR",
    "VICTORY_HOME",
};

inline constexpr std::size_t longest_marker_length = [] {
    std::size_t longest = 0;
    for (std::string_view text : marker_texts) longest = text.size() > longest ? text.size() : longest;
    return longest;
}();

constexpr std::string_view marker_text(Marker marker) { return marker_texts[static_cast<std::size_t>(marker)]; }

// The set of markers found so far.
class FoundMarkers {
public:
    [[nodiscard]] constexpr bool contains(Marker marker) const { return (bits_ & bit(marker)) != 0; }
    constexpr void add(Marker marker) { bits_ |= bit(marker); }
    friend constexpr bool operator==(FoundMarkers, FoundMarkers) = default;

private:
    static constexpr std::uint16_t bit(Marker marker) {
        return static_cast<std::uint16_t>(1u << static_cast<unsigned>(marker));
    }
    std::uint16_t bits_ = 0;
};

// Feed it the bytes of a file in order, in chunks of any size; the markers
// found are those a search of all the bytes at once would find. The last
// (longest_marker_length - 1) bytes of each chunk are kept and searched
// again with the start of the next, so a marker split across two chunks is
// found too.
class MarkerScanner {
public:
    void scan(std::string_view chunk);

    [[nodiscard]] FoundMarkers found() const { return found_; }
    [[nodiscard]] std::uint64_t bytes_scanned() const { return bytes_scanned_; }

private:
    static constexpr std::size_t overlap = longest_marker_length - 1;

    FoundMarkers found_;
    std::uint64_t bytes_scanned_ = 0;
    std::array<char, overlap> tail_{};
    std::size_t tail_size_ = 0;
};

}  // namespace zelk
