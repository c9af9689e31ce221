#include "main/install/host_package.h"

#include "zelk/testing/build_layout.h"
#include "zelk/testing/system_sha256.h"
#include "zelk/testing/temporary_folder.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

const std::string refusal =
    "The launcher has no valid bundled Zelk host. Extract the complete current Zelk-Windows-Launcher.zip, or "
    "rebuild with tools/build_launcher.ps1.";

TEST(BundledHostPackage, IsTheBuiltHostModuleByteForByte) {
    const auto package = bundled_host_package();
    EXPECT_EQ(package.image, testing::read_file(testing::products_folder() / L"zelk_host.dll"));
    EXPECT_TRUE(package.image.starts_with("MZ"));
    // 64 lowercase digits and CR LF: the SHA-256 of the embedded bytes.
    EXPECT_EQ(package.expected_digest, testing::system_sha256_hex(package.image) + "\r\n");
    EXPECT_TRUE(verify_host_package().has_value());
}

struct PackageCase {
    std::string name;
    std::string digest;  // the expected digest text, made from the image's real digest
    bool verifies;
};

class VerifyHostPackage : public ::testing::TestWithParam<PackageCase> {};

TEST_P(VerifyHostPackage, ComparesTheTrimmedDigestExactly) {
    const std::string image = "MZ a small stand-in image";
    const auto verified = verify_host_package({image, GetParam().digest});
    EXPECT_EQ(verified.has_value(), GetParam().verifies);
    if (!GetParam().verifies) {
        EXPECT_EQ(verified.error(), refusal);
    }
}

// SHA-256 of "MZ a small stand-in image".
const std::string digest = "a3d2906cb2d7d3df0c0be3bf086536d8107d940f3c26f4ab1d49f7a4af6cbccb";

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Digests, VerifyHostPackage,
    ::testing::Values(PackageCase{"WithCrLf", digest + "\r\n", true}, PackageCase{"Bare", digest, true},
                      PackageCase{"SpacesAround", "  " + digest + " \n", true},
                      PackageCase{"UpperCase", upper(digest), false},
                      PackageCase{"OtherDigest", "ecef5c1420a53e1289d4b50dd091cb7cf9a6fef4be836e1e82ea50e43fec5883", false},
                      PackageCase{"Truncated", digest.substr(0, 63), false}, PackageCase{"Empty", "", false}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace zelk
