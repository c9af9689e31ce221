// The marker scan over a runner program's bytes, chunk by chunk as the
// file is read. The first two input bytes choose the chunk sizes, the rest
// are the program.
//
// Properties: whatever the chunking, the scan finds exactly the markers a
// search of all the bytes at once finds, and counts every byte once.
#include "runners/runner_markers.h"
#include "zelk/fuzz/fuzz_input.h"
#include "zelk/testing/marker_search_reference.h"

ZELK_FUZZ_TARGET(input) {
    zelk::fuzz::InputReader reader(input.bytes);
    const std::size_t first_chunk = reader.take<std::uint8_t>();
    const std::size_t later_chunks = 1 + reader.take<std::uint8_t>() % 32;
    const std::string_view program = reader.rest_text();

    zelk::MarkerScanner scanner;
    std::size_t at = 0;
    for (std::size_t chunk = first_chunk; at < program.size(); chunk = later_chunks) {
        const std::string_view piece = program.substr(at, chunk);
        scanner.scan(piece);
        at += piece.size();
    }
    scanner.scan({});
    ZELK_FUZZ_EXPECT(scanner.found() == zelk::testing::find_markers_in_whole_buffer(program));
    ZELK_FUZZ_EXPECT(scanner.bytes_scanned() == program.size());
}
