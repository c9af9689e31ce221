#include "main/install/host_package.h"

#include "main/release/sha256.h"
#include "zelk/text/utf.h"

namespace zelk {

namespace embedded {
std::string_view host_image();
std::string_view host_digest();
}  // namespace embedded

HostPackage bundled_host_package() { return {embedded::host_image(), embedded::host_digest()}; }

std::expected<void, std::string> verify_host_package(const HostPackage& package) {
    if (!digest_matches(sha256_hex(package.image), text::trim_unicode_white_space(package.expected_digest)))
        return std::unexpected(
            "The launcher has no valid bundled Zelk host. Extract the complete current "
            "Zelk-Windows-Launcher.zip, or rebuild with tools/build_launcher.ps1.");
    return {};
}

std::expected<void, std::string> verify_host_package() { return verify_host_package(bundled_host_package()); }

}  // namespace zelk
