// The release signature check on any signature text, message and key
// text. The input is a flag byte, then the message, a NUL byte and the
// signature text, and, when the flags say so, a NUL byte and a key text.
// The signer is a fixed key of this harness; when the flags say so the
// harness signs the message itself and hands the signature over as text.
//
// Properties: a signature verifies exactly when the text around its white
// space is the one signature of the message under the key (Ed25519 has one
// per message and key), in either letter case; the signature made here
// always verifies; a key text verifies nothing unless it is the key.
#include "main/release/release_signature.h"
#include "zelk/fuzz/fuzz_input.h"
#include "zelk/text/hex.h"
#include "zelk/text/utf.h"

#include <openssl/evp.h>

#include <array>
#include <memory>

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

struct Signer {
    std::unique_ptr<EVP_PKEY, KeyFree> key;
    std::string public_key_hex;

    Signer() {
        std::array<unsigned char, 32> seed{};
        for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<unsigned char>(7 * i + 1);
        key.reset(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
        std::array<unsigned char, 32> public_key{};
        std::size_t size = public_key.size();
        if (!key || EVP_PKEY_get_raw_public_key(key.get(), public_key.data(), &size) != 1) std::abort();
        public_key_hex = zelk::text::lowercase_hex(public_key);
    }

    std::string signature_hex(std::string_view message) const {
        const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
        std::array<unsigned char, 64> signature{};
        std::size_t size = signature.size();
        if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
            EVP_DigestSign(context.get(), signature.data(), &size,
                           reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
            std::abort();
        return zelk::text::lowercase_hex(signature);
    }
};

}  // namespace

ZELK_FUZZ_TARGET(input) {
    static const Signer signer;
    zelk::fuzz::InputReader reader(input.bytes);
    const auto flags = reader.take<std::uint8_t>();
    const auto pieces = zelk::fuzz::pieces_between_nuls(reader.rest_text());
    const std::string_view message = pieces[0];
    std::string signature_text(pieces.size() > 1 ? pieces[1] : "");
    const bool own_key_text = (flags & 4) != 0 && pieces.size() > 2;
    const std::string key_text(own_key_text ? pieces[2] : std::string_view(signer.public_key_hex));

    const std::string signature = signer.signature_hex(message);
    if (flags & 1) {
        // The true signature, in the case and with the white space the
        // flags choose.
        signature_text = signature;
        if (flags & 2) signature_text = zelk::text::upper_ascii(signature_text);
        if (flags & 8) signature_text = " \t" + signature_text;
        if (flags & 16) signature_text += "\r\n";
        if (flags & 32) signature_text = "\xE2\x80\x83" + signature_text + "\xC2\xA0";
    }

    const bool verified = zelk::verify_release_signature(key_text, message, signature_text);
    const bool is_the_signature = zelk::text::lower_ascii(zelk::text::trim_unicode_white_space(signature_text)) == signature;
    const bool is_the_key = key_text.size() == 64 && zelk::text::lower_ascii(key_text) == signer.public_key_hex;
    ZELK_FUZZ_EXPECT(verified == (is_the_signature && is_the_key));
    if ((flags & 1) && !own_key_text) ZELK_FUZZ_EXPECT(verified);
}
