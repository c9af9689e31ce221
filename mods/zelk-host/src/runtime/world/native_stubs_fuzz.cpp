// The walk of the title's file for its natives: the PE headers, the
// exception directory and the code of each function it lists.
//
// Properties: the walk never reports a handler outside the image
// (SizeOfImage of the file's own headers), reports each hash once, and
// reads nothing past the file: the same bytes cut short find no stub the
// whole file does not; an error is one of its three sentences.
#include "runtime/world/native_stubs.h"
#include "zelk/fuzz/fuzz_input.h"

#include <cstring>
#include <unordered_set>

ZELK_FUZZ_TARGET(input) {
    zelk::fuzz::InputReader reader(input.bytes);
    const auto cut = reader.take<std::uint16_t>();
    const std::span<const std::byte> file = std::as_bytes(reader.rest());
    namespace world = zelk::host::world;

    const auto stubs = world::find_native_stubs(file);
    if (!stubs) {
        const std::string& error = stubs.error();
        ZELK_FUZZ_EXPECT(error == "not a PE file it knows" || error == "no exception table" || error == "no stub found");
        return;
    }
    std::uint32_t header = 0, size_of_image = 0;
    std::memcpy(&header, file.data() + 0x3C, 4);
    std::memcpy(&size_of_image, file.data() + header + 24 + 56, 4);
    std::unordered_set<std::uint64_t> hashes;
    for (const world::NativeStub& stub : *stubs) {
        ZELK_FUZZ_EXPECT(stub.handler < size_of_image);
        ZELK_FUZZ_EXPECT(hashes.insert(stub.hash).second);
    }
    const auto shorter = world::find_native_stubs(file.first(std::min<std::size_t>(cut, file.size())));
    if (shorter)
        for (const world::NativeStub& stub : *shorter) ZELK_FUZZ_EXPECT(hashes.contains(stub.hash));
}
