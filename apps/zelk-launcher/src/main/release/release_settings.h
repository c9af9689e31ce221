// The launcher's own release site, roots and key, fixed when it is built.
#pragma once

#include "main/release/release_client.h"

#include <string>
#include <string_view>

namespace zelk {

// The launcher's release site, the public web roots it carries, 30 s per
// request.
const ReleaseClientSettings& launcher_release_settings();
// The release download base of the launcher's release site.
std::string launcher_release_download_base();
// The Ed25519 public key of the release signer, as 64 hexadecimal digits.
std::string_view launcher_release_key();

// fetch_signed_update with the launcher's own release settings.
std::expected<std::optional<SignedUpdate>, std::string> fetch_signed_update(std::string_view base,
                                                                            std::string_view release_key,
                                                                            std::uint32_t installed_build);

}  // namespace zelk
