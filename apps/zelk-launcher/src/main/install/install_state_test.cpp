/*
 * Checks the state file's text written and read back, its reading from hand-made bytes, and the
 * build number drawn from a state and a module digest. The byte cases share one parameterised test
 * whose expected value is an optional Manifest, so a refusal and a success are compared in the
 * same way. Everything is passed as values, so no state file or module is needed on disk.
 */
#include "main/install/install_state.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

// Sixty-four hexadecimal digits, the length of a SHA-256 digest, so no case is refused for its
// length by accident.
const std::string digest_a(64, 'a');
const std::string digest_b(64, 'b');

TEST(InstallState, IsWrittenCompactlyAndReadsBack) {
    const auto text = install_state_text({.build = 7, .sha256 = digest_a});
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(*text, "{\"build\":7,\"sha256\":\"" + digest_a + "\"}");
    EXPECT_EQ(read_install_state(*text), (Manifest{7, digest_a}));

    // 4294967295 is the largest std::uint32_t: the build must come through both ways without being
    // cut or turned negative.
    const auto largest = install_state_text({.build = 4294967295u, .sha256 = digest_b});
    ASSERT_TRUE(largest.has_value());
    EXPECT_EQ(read_install_state(*largest), (Manifest{4294967295u, digest_b}));
}

struct StateFileCase {
    std::string name;
    std::string bytes;
    std::optional<Manifest> read;
};

class InstallStateFile : public ::testing::TestWithParam<StateFileCase> {};

TEST_P(InstallStateFile, ReadsAsAManifestOrAsNoState) { EXPECT_EQ(read_install_state(GetParam().bytes), GetParam().read); }

// In ArrayForm the values count by position, build first and digest second. The last argument
// turns each case's name into its test name, so names must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallStateFile,
    ::testing::Values(
        StateFileCase{"ByteOrderMark", "\xEF\xBB\xBF{\"build\":7,\"sha256\":\"" + digest_a + "\"}", Manifest{7, digest_a}},
        StateFileCase{"ExtraKeys", "{\"note\":1,\"sha256\":\"" + digest_a + "\",\"build\":7,\"x\":[]}\r\n",
                      Manifest{7, digest_a}},
        StateFileCase{"ArrayForm", "[3,\"" + digest_a + "\"]", Manifest{3, digest_a}},
        StateFileCase{"NotJson", "zelk build 7", std::nullopt},
        StateFileCase{"Empty", "", std::nullopt},
        StateFileCase{"NegativeBuild", "{\"build\":-1,\"sha256\":\"" + digest_a + "\"}", std::nullopt},
        StateFileCase{"MissingDigest", "{\"build\":7}", std::nullopt}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(InstalledBuild, CountsOnlyAModuleWhoseDigestTheStateNamesExactly) {
    const Manifest state{7, digest_a};
    EXPECT_EQ(installed_build_of(state, digest_a), 7u);
    EXPECT_EQ(installed_build_of(state, digest_b), 0u);                   // edited by hand
    EXPECT_EQ(installed_build_of(Manifest{7, std::string(64, 'A')}, digest_a), 0u);  // upper case never matches
    EXPECT_EQ(installed_build_of(state, std::nullopt), 0u);              // no module
    EXPECT_EQ(installed_build_of(std::nullopt, digest_a), 0u);           // no state
    EXPECT_EQ(installed_build_of(Manifest{7, ""}, std::string()), 0u);   // no digest could be made
}

}  // namespace
}  // namespace zelk
