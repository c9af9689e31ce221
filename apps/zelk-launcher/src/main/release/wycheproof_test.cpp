// Wycheproof's Ed25519 verification suite: valid signatures, and invalid
// ones made to catch lenient decoding, malleability, truncation and
// overflow. Each vector must give exactly its expected result.
#include "zelk/text/hex.h"
#include "main/release/release_signature.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace zelk {
namespace {

TEST(Wycheproof, EveryEd25519VectorGivesItsExpectedResult) {
    const auto path = std::filesystem::path(ZELK_SHARED_TESTDATA) / "wycheproof" / "ed25519_test.json";
    std::ifstream file(path, std::ios::binary);
    if (!file) GTEST_SKIP() << "no Wycheproof vectors at " << path.string();
    const auto suite = nlohmann::json::parse(file);
    ASSERT_EQ(suite.at("algorithm"), "EDDSA");

    int vectors = 0;
    for (const auto& group : suite.at("testGroups")) {
        const std::string key = group.at("publicKey").at("pk");
        for (const auto& vector : group.at("tests")) {
            const auto message = text::decode_hex(vector.at("msg").get<std::string>());
            ASSERT_TRUE(message.has_value());
            const bool expected = vector.at("result") == "valid";
            EXPECT_EQ(verify_release_signature(key, *message, vector.at("sig").get<std::string>()), expected)
                << "tcId " << vector.at("tcId") << " (" << vector.at("comment").get<std::string>() << ")";
            ++vectors;
        }
    }
    // Guards against a reading mistake that would silently skip vectors.
    EXPECT_EQ(vectors, suite.at("numberOfTests").get<int>());
}

}  // namespace
}  // namespace zelk
