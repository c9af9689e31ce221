#include "main/release/release_settings.h"

#include "main/release/release_settings_values.h"

namespace zelk {

namespace embedded {
// Debian's public web roots, taken when the launcher was built (and in a
// test build the test root besides them).
std::string_view trusted_roots();
}  // namespace embedded

const ReleaseClientSettings& launcher_release_settings() {
    static const ReleaseClientSettings settings{
        .site = {.origin = std::string(build_settings::release_origin),
                 // Appended, not "/" + std::string: GCC 12 misreads that
                 // form as an overlapping copy (-Wrestrict).
                 .repository_path = std::string("/").append(build_settings::release_account).append("/zelk")},
        .trusted_roots_pem = embedded::trusted_roots(),
        .request_time_limit = std::chrono::seconds(30),
    };
    return settings;
}

std::string launcher_release_download_base() { return release_download_base(launcher_release_settings().site); }

std::string_view launcher_release_key() { return build_settings::release_key; }

std::expected<std::optional<SignedUpdate>, std::string> fetch_signed_update(std::string_view base,
                                                                            std::string_view release_key,
                                                                            std::uint32_t installed_build) {
    return fetch_signed_update(launcher_release_settings(), base, release_key, installed_build);
}

}  // namespace zelk
