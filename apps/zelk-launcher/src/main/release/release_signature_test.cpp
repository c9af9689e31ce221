/*
 * Checks verify_release_signature against the Ed25519 vectors of RFC 8032 and against keys and
 * texts it must refuse. The table rfc_vectors feeds a parameterised test that accepts the true
 * message and refuses two altered ones. Its second entry then supplies the key, signature and
 * message for a table of spellings, where white space, letter case and length vary while the
 * message stays fixed. Two single tests cover well-formed texts whose numbers Ed25519 itself rules
 * out. Later tests pick vectors by index, so the order of the table matters.
 */
#include "main/release/release_signature.h"

#include "zelk/text/hex.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

// RFC 8032, section 7.1: the Ed25519 test vectors (public key, message,
// signature), all in hexadecimal.
struct RfcVector {
    // Becomes the last part of the generated test name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    std::string name;
    std::string key;
    std::string message_hex;
    std::string signature;

    // The decoded value is dereferenced unchecked, so message_hex must be valid hexadecimal with
    // an even number of digits. The signature covers the raw bytes, not their hexadecimal text,
    // which is why tests pass this result on.
    std::string message() const { return *text::decode_hex(message_hex); }
};

// Entries 0, 1 and 2 are used by index further down: 0 for the scalar and curve point tests, 1 for
// the text cases, 2 as a key that does not belong to the signature. New vectors therefore go at
// the end.
const RfcVector rfc_vectors[] = {
    RfcVector{"Test1",
              "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a",
              "",
              "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
              "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    RfcVector{"Test2",
              "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c",
              "72",
              "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
              "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    RfcVector{"Test3",
              "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025",
              "af82",
              "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
              "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
    RfcVector{"Test1024",
              "278117fc144c72340f67d0f2316e8386ceffbf2b2428c9c51fef7c597f1d426e",
              "08b8b2b733424243760fe426a4b54908632110a66c2f6591eabd3345e3e4eb98fa6e264bf09efe12ee50f8f54e9f77b1"
              "e355f6c50544e23fb1433ddf73be84d879de7c0046dc4996d9e773f4bc9efe5738829adb26c81b37c93a1b270b20329d"
              "658675fc6ea534e0810a4432826bf58c941efb65d57a338bbd2e26640f89ffbc1a858efcb8550ee3a5e1998bd177e93a"
              "7363c344fe6b199ee5d02e82d522c4feba15452f80288a821a579116ec6dad2b3b310da903401aa62100ab5d1a36553e"
              "06203b33890cc9b832f79ef80560ccb9a39ce767967ed628c6ad573cb116dbefefd75499da96bd68a8a97b928a8bbc10"
              "3b6621fcde2beca1231d206be6cd9ec7aff6f6c94fcd7204ed3455c68c83f4a41da4af2b74ef5c53f1d8ac70bdcb7ed1"
              "85ce81bd84359d44254d95629e9855a94a7c1958d1f8ada5d0532ed8a5aa3fb2d17ba70eb6248e594e1a2297acbbb39d"
              "502f1a8c6eb6f1ce22b3de1a1f40cc24554119a831a9aad6079cad88425de6bde1a9187ebb6092cf67bf2b13fd65f270"
              "88d78b7e883c8759d2c4f5c65adb7553878ad575f9fad878e80a0c9ba63bcbcc2732e69485bbc9c90bfbd62481d9089b"
              "eccf80cfe2df16a2cf65bd92dd597b0707e0917af48bbb75fed413d238f5555a7a569d80c3414a8d0859dc65a46128ba"
              "b27af87a71314f318c782b23ebfe808b82b0ce26401d2e22f04d83d1255dc51addd3b75a2b1ae0784504df543af8969b"
              "e3ea7082ff7fc9888c144da2af58429ec96031dbcad3dad9af0dcbaaaf268cb8fcffead94f3c7ca495e056a9b47acdb7"
              "51fb73e666c6c655ade8297297d07ad1ba5e43f1bca32301651339e22904cc8c42f58c30c04aafdb038dda0847dd988d"
              "cda6f3bfd15c4b4c4525004aa06eeff8ca61783aacec57fb3d1f92b0fe2fd1a85f6724517b65e614ad6808d6f6ee34df"
              "f7310fdc82aebfd904b01e1dc54b2927094b2db68d6f903b68401adebf5a7e08d78ff4ef5d63653a65040cf9bfd4aca7"
              "984a74d37145986780fc0b16ac451649de6188a7dbdf191f64b5fc5e2ab47b57f7f7276cd419c17a3ca8e1b939ae49e4"
              "88acba6b965610b5480109c8b17b80e1b7b750dfc7598d5d5011fd2dcc5600a32ef5b52a1ecc820e308aa342721aac09"
              "43bf6686b64b2579376504ccc493d97e6aed3fb0f9cd71a43dd497f01f17c0e2cb3797aa2a2f256656168e6c496afc5f"
              "b93246f6b1116398a346f1a641f3b041e989f7914f90cc2c7fff357876e506b50d334ba77c225bc307ba537152f3f161"
              "0e4eafe595f6d9d90d11faa933a15ef1369546868a7f3a45a96768d40fd9d03412c091c6315cf4fde7cb68606937380d"
              "b2eaaa707b4c4185c32eddcdd306705e4dc1ffc872eeee475a64dfac86aba41c0618983f8741c5ef68d3a101e8a3b8ca"
              "c60c905c15fc910840b94c00a0b9d0",
              "0aab4c900501b3e24d7cdf4663326a3a87df5e4843b2cbdb67cbf6e460fec350"
              "aa5371b1508f9f4528ecea23c436d94b5e8fcd4f681e30a6ac00a9704a188a03"},
    RfcVector{"TestShaAbc",
              "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
              "454d4423643ce80e2a9ac94fa54ca49f",
              "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b589"
              "09351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704"},
};

class Rfc8032Vector : public ::testing::TestWithParam<RfcVector> {};

TEST_P(Rfc8032Vector, VerifiesAndRefusesAnyOtherMessage) {
    const RfcVector& vector = GetParam();
    EXPECT_TRUE(verify_release_signature(vector.key, vector.message(), vector.signature));

    std::string changed = vector.message();
    // An empty message has no byte to flip, so a one-byte message takes its place. Otherwise the
    // lowest bit of the middle byte changes and the length stays the same: Test3's af 82 has size
    // 2, so index 1 is flipped and the message becomes af 83.
    if (changed.empty()) changed = "\n";
    else changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x01);
    EXPECT_FALSE(verify_release_signature(vector.key, changed, vector.signature));
    // White space is forgiven around the signature text but not in the message, which is checked
    // byte for byte, so one added space must break the signature.
    EXPECT_FALSE(verify_release_signature(vector.key, vector.message() + " ", vector.signature));
}

INSTANTIATE_TEST_SUITE_P(Section7_1, Rfc8032Vector, ::testing::ValuesIn(rfc_vectors),
                         [](const auto& param_info) { return param_info.param.name; });

// How the key and signature texts are read, on TEST 2 (message 0x72).
struct TextCase {
    std::string name;
    std::string key;
    std::string signature;
    bool verifies;
};

// These copies are made during static initialisation, which follows the order of definition within
// a source file, so they must stay below rfc_vectors.
const std::string key = rfc_vectors[1].key;
const std::string signature = rfc_vectors[1].signature;
// The same single byte as message_hex of entry 1. Key, signature and message have to come from one
// vector, or the cases expected to verify would fail.
const std::string message = "\x72";

// Changes only the hexadecimal letters a to f. Digits pass through, so the result spells the same
// bytes.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

class SignatureTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(SignatureTexts, AreReadAsTheReleaseFilesWriteThem) {
    EXPECT_EQ(verify_release_signature(GetParam().key, message, GetParam().signature), GetParam().verifies);
}

// The refused cases each break one rule. NotHex keeps the full 128 digits, so only its last two
// characters are wrong. ShortSignature and LongSignature are valid hexadecimal for 63 and 65
// bytes, and the 62 and 66 digit keys give 31 and 33 bytes, so those four reach the size check.
// SpaceInside shows that trimming touches the ends alone. OtherKey is well formed and fails only
// in the signature check itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignatureTexts,
    ::testing::Values(
        TextCase{"Bare", key, signature, true},
        TextCase{"TrailingLineBreak", key, signature + "\n", true},
        TextCase{"SpacesAndCrLfAround", key, "  " + signature + " \r\n", true},
        TextCase{"UnicodeSpacesAround", key, "\xe3\x80\x80" + signature + "\xc2\xa0", true},  // U+3000, U+00A0
        TextCase{"UpperCaseSignature", key, upper(signature), true},
        TextCase{"UpperCaseKey", upper(key), signature, true},
        TextCase{"OddLength", key, signature.substr(0, 127), false},
        TextCase{"NotHex", key, signature.substr(0, 126) + "zz", false},
        TextCase{"SpaceInside", key, signature.substr(0, 64) + " " + signature.substr(64), false},
        TextCase{"ShortSignature", key, signature.substr(0, 126), false},
        TextCase{"LongSignature", key, signature + "00", false},
        TextCase{"EmptySignature", key, "", false},
        TextCase{"KeyWithLineBreak", key + "\n", signature, false},  // the key is never trimmed
        TextCase{"KeyWithSpaceBefore", " " + key, signature, false},
        TextCase{"Key62Digits", key.substr(0, 62), signature, false},
        TextCase{"Key66Digits", key + "00", signature, false},
        TextCase{"EmptyKey", "", signature, false},
        TextCase{"OtherKey", rfc_vectors[2].key, signature, false}),
    [](const auto& param_info) { return param_info.param.name; });

// The second half of a signature is S, stored with its lowest byte first. Adding L turns its first
// byte from 5f into 4c, with a carry, and its last from 0b into 1b. The text still has 128 digits,
// so the hexadecimal and size checks pass and the refusal has to come from OpenSSL.
TEST(ReleaseSignature, RefusesScalarsNotBelowTheGroupOrder) {
    // TEST 1's signature with L added to S: the same S modulo L, so a
    // verifier that skipped the range check would accept it.
    const std::string s_plus_order =
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
        "4c8c7872aa064e049dbb3013fbf29380d25bf5f0595bbe24655141438e7a101b";
    EXPECT_FALSE(verify_release_signature(rfc_vectors[0].key, "", s_plus_order));
}

TEST(ReleaseSignature, RefusesAKeyThatIsNoCurvePoint) {
    // y = 2 has no x on edwards25519.
    const std::string not_a_point = "02" + std::string(62, '0');
    EXPECT_FALSE(verify_release_signature(not_a_point, "", rfc_vectors[0].signature));
}

}  // namespace
}  // namespace zelk
