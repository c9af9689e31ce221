/*
 * Runs sha256_hex over known messages and digest_matches over near misses of one digest. Each
 * DigestCase feeds the one parameterised test, which compares the text exactly and then checks its
 * length and alphabet. The digest_matches test computes its own digest of "abc", so it depends on
 * no table entry.
 */
#include "main/release/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace zelk {
namespace {

struct DigestCase {
    std::string name;
    // Owns its bytes, because the million-letter and NUL cases are built at run time; digest can
    // be a view since the cases give it string literals.
    std::string bytes;
    std::string_view digest;
};

class Sha256Hex : public ::testing::TestWithParam<DigestCase> {};

TEST_P(Sha256Hex, GivesTheFipsDigestInLowerCaseHex) {
    const std::string digest = sha256_hex(GetParam().bytes);
    EXPECT_EQ(digest, GetParam().digest);
    EXPECT_EQ(digest.size(), 64u);
    EXPECT_TRUE(std::all_of(digest.begin(), digest.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    }));
}

// FIPS 180-4 examples, and a buffer with NUL bytes, which must not end it.
INSTANTIATE_TEST_SUITE_P(
    Vectors, Sha256Hex,
    ::testing::Values(
        DigestCase{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        DigestCase{"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        DigestCase{"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        DigestCase{"MillionA", std::string(1'000'000, 'a'),
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        DigestCase{"NulBytes", std::string(3, '\0'),
                   "709e80c88487a2411e1ee4dfb9f22a861492d20c4765150c0c794abd70f8147c"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(DigestMatches, IsExactTextAndRefusesAMissingDigest) {
    const std::string digest = sha256_hex("abc");
    EXPECT_TRUE(digest_matches(digest, digest));
    // The first 63 of 64 digits agree, yet a prefix is no match.
    EXPECT_FALSE(digest_matches(digest, digest.substr(0, 63)));
    std::string upper = digest;
    // std::toupper needs a value in unsigned char's range, hence the parameter type.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    EXPECT_FALSE(digest_matches(digest, upper));
    // What a failed digest gives: an empty expectation must not pass it.
    EXPECT_FALSE(digest_matches("", ""));
}

}  // namespace
}  // namespace zelk
