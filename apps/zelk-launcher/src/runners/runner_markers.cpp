#include "runners/runner_markers.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelk {
namespace {

constexpr std::size_t shortest_marker_length = [] {
    std::size_t shortest = marker_texts[0].size();
    for (std::string_view text : marker_texts) shortest = std::min(shortest, text.size());
    return shortest;
}();

// The first two bytes of the markers, each pair once. Almost every position
// of a program fails this test, so the full comparison runs rarely.
struct LeadingPair {
    char first;
    char second;
};

struct LeadingPairs {
    std::array<LeadingPair, marker_texts.size()> pairs{};
    std::size_t count = 0;
};

constexpr LeadingPairs leading_pairs = [] {
    LeadingPairs result;
    for (std::string_view text : marker_texts) {
        const LeadingPair pair{text[0], text[1]};
        const bool known = std::any_of(result.pairs.begin(), result.pairs.begin() + result.count,
                                       [&](LeadingPair seen) { return seen.first == pair.first && seen.second == pair.second; });
        if (!known) result.pairs[result.count++] = pair;
    }
    return result;
}();

bool starts_a_marker(const char* position) {
    for (std::size_t i = 0; i < leading_pairs.count; ++i)
        if (position[0] == leading_pairs.pairs[i].first && position[1] == leading_pairs.pairs[i].second) return true;
    return false;
}

// Records every marker that begins at `position` and fits in `remaining`.
void match_at(const char* position, std::size_t remaining, FoundMarkers& found) {
    for (std::size_t i = 0; i < marker_texts.size(); ++i) {
        const auto marker = static_cast<Marker>(i);
        const std::string_view text = marker_texts[i];
        if (text.size() <= remaining && !found.contains(marker) && std::memcmp(position, text.data(), text.size()) == 0)
            found.add(marker);
    }
}

// Every marker that lies wholly inside `bytes`.
void find_markers_in(std::string_view bytes, FoundMarkers& found) {
    if (bytes.size() < shortest_marker_length) return;
    const char* const data = bytes.data();
    const std::size_t size = bytes.size();
    const std::size_t last_start = size - shortest_marker_length;
    std::size_t position = 0;
#if defined(__SSE2__)
    // Sixteen positions at a time: compare each byte and its successor with
    // the leading pairs; the second load reads one byte further, so a block
    // needs 17 bytes.
    __m128i firsts[leading_pairs.count];
    __m128i seconds[leading_pairs.count];
    for (std::size_t i = 0; i < leading_pairs.count; ++i) {
        firsts[i] = _mm_set1_epi8(leading_pairs.pairs[i].first);
        seconds[i] = _mm_set1_epi8(leading_pairs.pairs[i].second);
    }
    for (; position + 17 <= size && position <= last_start; position += 16) {
        const __m128i current = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + position));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + position + 1));
        __m128i hits = _mm_setzero_si128();
        for (std::size_t i = 0; i < leading_pairs.count; ++i)
            hits = _mm_or_si128(hits, _mm_and_si128(_mm_cmpeq_epi8(current, firsts[i]), _mm_cmpeq_epi8(next, seconds[i])));
        for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0; mask &= mask - 1) {
            const std::size_t start = position + static_cast<std::size_t>(__builtin_ctz(mask));
            match_at(data + start, size - start, found);
        }
    }
#endif
    for (; position <= last_start; ++position)
        if (starts_a_marker(data + position)) match_at(data + position, size - position, found);
}

constexpr FoundMarkers all_markers = [] {
    FoundMarkers all;
    for (std::size_t i = 0; i < marker_texts.size(); ++i) all.add(static_cast<Marker>(i));
    return all;
}();

}  // namespace

void MarkerScanner::scan(std::string_view chunk) {
    bytes_scanned_ += chunk.size();
    if (found_ == all_markers) return;

    // The kept tail of the earlier chunks followed by the head of this one:
    // a marker that begins in the tail ends inside this window.
    std::array<char, 2 * overlap> seam;
    std::copy_n(tail_.begin(), tail_size_, seam.begin());
    const std::size_t head_size = std::min(overlap, chunk.size());
    std::copy_n(chunk.begin(), head_size, seam.begin() + tail_size_);
    const std::size_t seam_size = tail_size_ + head_size;
    if (tail_size_ > 0) find_markers_in({seam.data(), seam_size}, found_);

    find_markers_in(chunk, found_);

    if (chunk.size() >= overlap) {
        std::copy_n(chunk.end() - overlap, overlap, tail_.begin());
        tail_size_ = overlap;
    } else {
        // A short chunk: the seam holds the old tail and all of it.
        tail_size_ = std::min(overlap, seam_size);
        std::copy_n(seam.begin() + (seam_size - tail_size_), tail_size_, tail_.begin());
    }
}

}  // namespace zelk
