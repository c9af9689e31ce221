/*
 * Hashes a byte string in one call to the Windows CNG library and returns the digest as 64
 * lowercase hex digits, throwing when the provider or the hash fails.
 */
#include "zelk/testing/system_sha256.h"

#include <windows.h>

#include <bcrypt.h>

#include <fmt/format.h>

#include <array>
#include <stdexcept>

namespace zelk::testing {

std::string system_sha256_hex(std::string_view bytes) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        throw std::runtime_error("Windows has no SHA-256 here");
    std::array<unsigned char, 32> digest{};
    // BCryptHash takes the input as non-const, but only reads it.
    const NTSTATUS hashed = ::BCryptHash(algorithm, nullptr, 0,
                                         reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())),
                                         static_cast<ULONG>(bytes.size()), digest.data(), digest.size());
    ::BCryptCloseAlgorithmProvider(algorithm, 0);
    // Checked only after the provider is closed, so a failed hash doesn't leak the handle.
    if (!BCRYPT_SUCCESS(hashed)) throw std::runtime_error(fmt::format("BCryptHash failed: {:#x}", hashed));
    std::string text;
    // Two digits per byte, zero-padded: 0x0a becomes "0a", not "a", which keeps the length fixed.
    for (const unsigned char byte : digest) text += fmt::format("{:02x}", byte);
    return text;
}

}  // namespace zelk::testing
