// A configuration file on the player's PC must not change what the
// launcher's cryptography does.
#include "main/release/release_signature.h"
#include "main/release/sha256.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace zelk {
namespace {

void set_environment(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

// Runs as the first use of OpenSSL in its process (ctest runs every test
// case in a process of its own).
TEST(OpenSslSetup, IgnoresAConfigurationFileThatWouldDisableEveryAlgorithm) {
    const auto config = std::filesystem::temp_directory_path() / "zelk-hostile-openssl.cnf";
    {
        // Asks for FIPS implementations, which this build has none of: once
        // loaded, every digest and signature check would fail.
        std::ofstream out(config);
        out << "openssl_conf = openssl_init\n[openssl_init]\nalg_section = algorithms\n"
               "[algorithms]\ndefault_properties = fips=yes\n";
    }
    set_environment("OPENSSL_CONF", config.string());

    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_TRUE(verify_release_signature(
        "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "\x72",
        "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
        "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"));
    std::filesystem::remove(config);
}

}  // namespace
}  // namespace zelk
