// The title's name hashes: Jenkins one-at-a-time over the lower-cased
// name, as the title names its scripts and its game modes' content. Needs
// no OS.
#pragma once

#include <cstdint>
#include <string_view>

namespace zelk::host::world {

constexpr std::uint32_t title_name_hash(std::string_view name) {
    std::uint32_t hash = 0;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        hash += static_cast<unsigned char>(c);
        hash += hash << 10;
        hash ^= hash >> 6;
    }
    hash += hash << 3;
    hash ^= hash >> 11;
    hash += hash << 15;
    return hash;
}

}  // namespace zelk::host::world
