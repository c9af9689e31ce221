#include "main/release/sha256.h"

#include "zelk/openssl/setup.h"

#include <openssl/evp.h>

namespace zelk {

std::string sha256_hex(std::string_view bytes) {
    openssl::initialise_without_config_file();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // One pass over the caller's buffer; no copy.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length != 32) {
        // Only an exhausted or broken library gets here. An empty text
        // matches no digest, so every check that uses it fails closed.
        return {};
    }
    constexpr char digits[] = "0123456789abcdef";
    std::string text(64, '0');
    for (unsigned int i = 0; i < 32; ++i) {
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 0x0F];
    }
    return text;
}

}  // namespace zelk
