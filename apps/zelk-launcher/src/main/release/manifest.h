// The record { build, sha256 } of a release (update.json) and of the
// install state file beside an installed zelk.dll.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zelk {

struct Manifest {
    std::uint32_t build = 0;  // a greater number is a newer build
    std::string sha256;       // sha256_hex of the release's zelk.dll

    bool operator==(const Manifest&) const = default;
};

// Reads a Manifest from JSON text: an object holding "build" and "sha256"
// in any order (other keys are ignored, none may appear twice), or the
// array [build, sha256]. "build" is a whole number from 0 to 4294967295;
// "sha256" a string. White space may surround the document; nothing else
// may, a byte-order mark included. The error says what is wrong and where:
// "... at line L column C".
std::expected<Manifest, std::string> read_manifest(std::string_view json);

}  // namespace zelk
