#include "main/release/release_signature.h"

#include "zelk/text/hex.h"
#include "zelk/openssl/setup.h"
#include "zelk/text/utf.h"

#include <openssl/evp.h>

#include <memory>

namespace zelk {
namespace {

constexpr std::size_t public_key_size = 32;
constexpr std::size_t signature_size = 64;

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

const unsigned char* as_bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

bool verify_release_signature(std::string_view key_text, std::string_view message, std::string_view signature_text) {
    const std::string trimmed_signature = text::trim_unicode_white_space(signature_text);
    const auto key = text::decode_hex(key_text);
    const auto signature = text::decode_hex(trimmed_signature);
    if (!key || !signature || key->size() != public_key_size || signature->size() != signature_size) return false;

    openssl::initialise_without_config_file();
    // OpenSSL's Ed25519 is RFC 8032's pure variant: it refuses a key that
    // does not decode to a curve point and a signature whose S is not below
    // the group order.
    const std::unique_ptr<EVP_PKEY, KeyFree> public_key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, as_bytes(*key), key->size()));
    if (!public_key) return false;
    const std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, public_key.get()) != 1) return false;
    return EVP_DigestVerify(context.get(), as_bytes(*signature), signature->size(), as_bytes(message), message.size()) ==
           1;
}

}  // namespace zelk
