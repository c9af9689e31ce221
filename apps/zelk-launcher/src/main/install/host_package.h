// The host module zelk_host.dll that the launcher carries in itself, and
// the proof that it is intact.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace zelk {

struct HostPackage {
    std::string_view image;            // a whole Windows DLL
    std::string_view expected_digest;  // its sha256_hex, possibly with white space around it
};

// The host image embedded in this launcher and the digest text computed
// from the same bytes when the launcher was built.
HostPackage bundled_host_package();

// Success when the image's sha256_hex equals the expected digest, trimmed,
// exactly. Computed afresh at every call.
std::expected<void, std::string> verify_host_package(const HostPackage& package);
std::expected<void, std::string> verify_host_package();

}  // namespace zelk
