#include "larp/mod_api.h"
#include "larp/natives.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

extern "C" size_t larp_mod_api_named_native_count(void);

namespace {

std::uint64_t fnv1a_64(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// A mistyped digit would make invoke call the wrong native, or none.
TEST(NamedNatives, EachHashIsTheFnv1aOfItsNameAndUnique) {
    std::set<std::uint64_t> hashes;
    std::set<std::string> names;
    for (const auto& native : larp_named_natives) {
        EXPECT_EQ(native.hash, fnv1a_64(native.name)) << native.name;
        EXPECT_TRUE(hashes.insert(native.hash).second) << native.name;
        EXPECT_TRUE(names.insert(native.name).second) << native.name;
    }
    // The console's natives answer counts against these 29.
    EXPECT_EQ(hashes.size(), 29u);
    EXPECT_EQ(larp_mod_api_named_native_count(), 29u);
}

}  // namespace
