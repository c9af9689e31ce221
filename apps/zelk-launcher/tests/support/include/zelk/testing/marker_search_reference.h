// The plain way to find the markers: one search per marker over all the
// bytes at once. For tests and benchmarks, which hold MarkerScanner to it.
#pragma once

#include "runners/runner_markers.h"

#include <algorithm>
#include <string_view>

namespace zelk::testing {

inline FoundMarkers find_markers_in_whole_buffer(std::string_view bytes) {
    FoundMarkers found;
    for (std::size_t i = 0; i < marker_texts.size(); ++i) {
        const std::string_view text = marker_texts[i];
        if (std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end())
            found.add(static_cast<Marker>(i));
    }
    return found;
}

}  // namespace zelk::testing
