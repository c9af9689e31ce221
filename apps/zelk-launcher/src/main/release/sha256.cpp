#include "main/release/sha256.h"

#include "zelk/openssl/setup.h"
#include "zelk/text/hex.h"

#include <openssl/evp.h>

namespace zelk {

std::string sha256_hex(std::string_view bytes) {
    openssl::initialise_without_config_file();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // One pass over the caller's buffer; no copy.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length != 32) {
        // Only an exhausted or broken library gets here; digest_matches
        // refuses the empty text, so every check fails closed.
        return {};
    }
    return text::lowercase_hex(std::span<const unsigned char>(digest, 32));
}

bool digest_matches(std::string_view computed, std::string_view expected) {
    return !computed.empty() && computed == expected;
}

}  // namespace zelk
