#include "runners/runner_markers.h"

#include "zelk/testing/marker_search_reference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace zelk {
namespace {

FoundMarkers scan_in_chunks(std::string_view bytes, std::size_t chunk_size) {
    MarkerScanner scanner;
    for (std::size_t start = 0; start < bytes.size(); start += chunk_size)
        scanner.scan(bytes.substr(start, chunk_size));
    EXPECT_EQ(scanner.bytes_scanned(), bytes.size());
    return scanner.found();
}

// Bytes full of near misses (the markers cut short by one byte, and in the
// wrong letter case) but holding no marker.
std::string filler(std::size_t size) {
    std::string pattern;
    for (std::string_view text : marker_texts) {
        // ("LARP_MODS_DI" would still hold "LARP_MODS".)
        const std::string_view cut = text.substr(0, text.size() - 1);
        if (testing::find_markers_in_whole_buffer(cut) == FoundMarkers{}) pattern.append(cut);
        pattern.push_back('\0');
        for (char c : text) pattern.push_back(static_cast<char>(c ^ 0x20));
        pattern.push_back('#');
    }
    std::string bytes;
    while (bytes.size() < size) bytes.append(pattern);
    bytes.resize(size);
    return bytes;
}

TEST(MarkerScan, FillerHoldsNoMarker) {
    EXPECT_EQ(testing::find_markers_in_whole_buffer(filler(10'000)), FoundMarkers{});
    EXPECT_EQ(scan_in_chunks(filler(10'000), 17), FoundMarkers{});
}

// A marker placed at the very start, at the very end and across each of the
// first chunk boundaries, for chunk sizes below, at and above the overlap
// and the scan's block width.
TEST(MarkerScan, FindsEveryMarkerWhereverItLiesAsAWholeBufferSearchDoes) {
    const std::vector<std::size_t> chunk_sizes = {1, 2, 3, 8, 14, 15, 16, 17, 18, 31, 32, 33, 64, 100, 4096};
    for (std::size_t marker = 0; marker < marker_texts.size(); ++marker) {
        const std::string_view text = marker_texts[marker];
        for (std::size_t chunk : chunk_sizes) {
            const std::size_t size = 3 * chunk + 2 * text.size() + 7;
            std::vector<std::size_t> offsets = {0, size - text.size()};
            for (std::size_t boundary = chunk; boundary < 3 * chunk; boundary += chunk)
                for (std::size_t back = 0; back <= text.size() && back <= boundary; ++back)
                    if (boundary - back + text.size() <= size) offsets.push_back(boundary - back);
            for (std::size_t offset : offsets) {
                std::string bytes = filler(size);
                bytes.replace(offset, text.size(), text);
                const FoundMarkers expected = testing::find_markers_in_whole_buffer(bytes);
                ASSERT_TRUE(expected.contains(static_cast<Marker>(marker)));
                ASSERT_EQ(scan_in_chunks(bytes, chunk), expected)
                    << text << " at " << offset << " of " << size << " in chunks of " << chunk;
            }
        }
    }
}

// Random contents and random chunk sizes, empty chunks included.
TEST(MarkerScan, AgreesWithAWholeBufferSearchOnRandomChunkings) {
    std::mt19937_64 random(20240521);
    for (int round = 0; round < 400; ++round) {
        const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 3000)(random);
        std::string bytes = filler(size);
        const int placed = std::uniform_int_distribution<int>(0, 4)(random);
        for (int i = 0; i < placed; ++i) {
            const std::string_view text = marker_texts[random() % marker_texts.size()];
            if (text.size() > size) continue;
            const std::size_t offset = std::uniform_int_distribution<std::size_t>(0, size - text.size())(random);
            bytes.replace(offset, text.size(), text);
        }
        MarkerScanner scanner;
        for (std::size_t start = 0; start < size;) {
            const std::size_t chunk = std::uniform_int_distribution<std::size_t>(0, 40)(random);
            scanner.scan(std::string_view(bytes).substr(start, chunk));
            start += chunk;
        }
        ASSERT_EQ(scanner.found(), testing::find_markers_in_whole_buffer(bytes)) << "round " << round;
        ASSERT_EQ(scanner.bytes_scanned(), size);
    }
}

TEST(MarkerScan, MatchesExactBytesOnly) {
    MarkerScanner scanner;
    scanner.scan(std::string(64, '.') + "larp_no_mods REVICTORY Victory_Home LARP_MOD_S " + std::string(64, '.'));
    EXPECT_EQ(scanner.found(), FoundMarkers{});

    // The mod-API marker is found inside the mods-dir variable, and a marker
    // sits right after a NUL byte as it does in a program's string table.
    scanner.scan(std::string("\0LARP_MODS_DIR\0", 15));
    EXPECT_TRUE(scanner.found().contains(Marker::LarpMods));
    EXPECT_TRUE(scanner.found().contains(Marker::LarpModsDir));
    EXPECT_FALSE(scanner.found().contains(Marker::LarpNoMods));
}

TEST(MarkerScan, KeepsCountingOnceEveryMarkerIsFound) {
    std::string all;
    for (std::string_view text : marker_texts) all.append(text);
    MarkerScanner scanner;
    scanner.scan(all);
    scanner.scan(std::string(1000, 'x'));
    EXPECT_EQ(scanner.found(), testing::find_markers_in_whole_buffer(all));
    EXPECT_EQ(scanner.bytes_scanned(), all.size() + 1000);
}

}  // namespace
}  // namespace zelk
