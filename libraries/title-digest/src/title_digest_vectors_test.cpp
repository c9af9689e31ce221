// The official BLAKE3 test vectors, through the same build of the C code
// (assembly and dispatch included) that the host uses.
#include "zelk/text/hex.h"
#include "zelk/title_digest/title_digest.h"

#include <blake3.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::filesystem::path vectors_file() {
    return std::filesystem::path(ZELK_SHARED_TESTDATA) / "blake3" / "test_vectors.json";
}

// The input the official vectors are defined over: bytes count from 0 to 250 and start again, so
// index 251 holds 0.
std::vector<std::uint8_t> input_of_length(std::size_t length) {
    std::vector<std::uint8_t> input(length);
    for (std::size_t i = 0; i < length; ++i) input[i] = static_cast<std::uint8_t>(i % 251);
    return input;
}

// Feeds the input in uneven pieces, so the chunk and block boundaries of the
// incremental path are crossed too.
std::string extended_output(blake3_hasher& hasher, const std::vector<std::uint8_t>& input, std::size_t out_length) {
    // Pieces grow as 1, 10, 37, 118, 361 and so on, so updates begin and end at odd places within
    // blocks and chunks.
    std::size_t at = 0, piece = 1;
    while (at < input.size()) {
        // Cuts the last piece to what is left. Empty input never enters the loop and is finalized
        // without an update.
        const std::size_t take = std::min(piece, input.size() - at);
        blake3_hasher_update(&hasher, input.data() + at, take);
        at += take;
        piece = piece * 3 + 7;
    }
    // BLAKE3 can give output of any length, so this may be longer than the usual 32 bytes.
    std::vector<std::uint8_t> out(out_length);
    blake3_hasher_finalize(&hasher, out.data(), out.size());
    return zelk::text::lowercase_hex(out);
}

TEST(Blake3, MatchesEveryOfficialTestVector) {
    std::ifstream file(vectors_file());
    if (!file) GTEST_SKIP() << "no BLAKE3 test vectors at " << vectors_file().string();
    const auto vectors = nlohmann::json::parse(file);
    const std::string key = vectors["key"];
    const std::string context = vectors["context_string"];
    // The keyed init reads exactly this many bytes through a bare pointer, so a key of another
    // length must stop the test first.
    ASSERT_EQ(key.size(), static_cast<std::size_t>(BLAKE3_KEY_LEN));
    std::size_t checked = 0;
    for (const auto& test : vectors["cases"]) {
        const std::size_t length = test["input_len"];
        const auto input = input_of_length(length);
        const std::string hash = test["hash"], keyed = test["keyed_hash"], derived = test["derive_key"];

        blake3_hasher hasher;
        blake3_hasher_init(&hasher);
        // Two hexadecimal characters stand for one byte, hence the halved length.
        EXPECT_EQ(extended_output(hasher, input, hash.size() / 2), hash) << "hash, length " << length;
        // The default digest is the start of the extended output, so its 64 characters must match
        // the front of the long vector.
        EXPECT_EQ(zelk::title_digest::blake3_hex(std::as_bytes(std::span(input))), hash.substr(0, 64)) << length;

        // Each init resets the hasher, so one object serves all three modes in turn.
        blake3_hasher_init_keyed(&hasher, reinterpret_cast<const std::uint8_t*>(key.data()));
        EXPECT_EQ(extended_output(hasher, input, keyed.size() / 2), keyed) << "keyed, length " << length;

        blake3_hasher_init_derive_key(&hasher, context.c_str());
        EXPECT_EQ(extended_output(hasher, input, derived.size() / 2), derived) << "derive, length " << length;
        ++checked;
    }
    // An empty or shortened case list would otherwise pass without checking much.
    EXPECT_GT(checked, 30u);
}

}  // namespace
