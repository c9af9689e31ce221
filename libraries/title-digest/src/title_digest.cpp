/*
 * Hashes the bytes in one go with the BLAKE3 C library and returns the digest as hexadecimal text.
 */
#include "zelk/title_digest/title_digest.h"

#include "zelk/text/hex.h"

#include <blake3.h>

#include <cstdint>

namespace zelk::title_digest {

std::string blake3_hex(std::span<const std::byte> bytes) {
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    blake3_hasher_update(&hasher, bytes.data(), bytes.size());
    // BLAKE3_OUT_LEN is 32 bytes, hence 64 characters.
    std::uint8_t digest[BLAKE3_OUT_LEN];
    blake3_hasher_finalize(&hasher, digest, sizeof digest);
    return text::lowercase_hex(digest);
}

}  // namespace zelk::title_digest
