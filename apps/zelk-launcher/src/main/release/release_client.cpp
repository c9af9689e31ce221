#include "main/release/release_client.h"

#include "main/release/https_client.h"
#include "main/release/manifest.h"
#include "main/release/release_signature.h"
#include "main/release/sha256.h"
#include "zelk/text/utf.h"

#include <fmt/format.h>

#include <vector>

namespace zelk {
namespace {

// One of the two files read after the manifest, from `files_base`.
std::expected<std::string, std::string> fetch_release_file(HttpsClient& client, std::string_view files_base,
                                                           std::string_view name, std::size_t limit,
                                                           const BodyProgress& body_progress = {}) {
    auto response = client.get(fmt::format("{}/{}", files_base, name), limit, nullptr, body_progress);
    if (!response) {
        if (response.error().while_reading_body) return std::unexpected(response.error().message);
        return std::unexpected(fmt::format("{}: {}", name, response.error().message));
    }
    if (response->status != 200) return std::unexpected(fmt::format("{}: HTTP {}", name, response->status));
    return std::move(response->body);
}

}  // namespace

std::expected<std::optional<SignedUpdate>, std::string> fetch_signed_update(const ReleaseClientSettings& settings,
                                                                            std::string_view base,
                                                                            std::string_view release_key,
                                                                            std::uint32_t installed_build,
                                                                            const DownloadWatcher& download_watcher) {
    HttpsClient client(settings.trusted_roots_pem, settings.request_time_limit);
    // Only a check against the site's own download base is pinned to the
    // release its redirects lead to; any other base is taken as it is.
    const bool from_download_base = base == release_download_base(settings.site);
    std::vector<std::string> visited_urls;

    const std::string manifest_address = manifest_url(base, from_download_base, std::chrono::system_clock::now());
    auto manifest_response =
        client.get(manifest_address, manifest_size_limit, from_download_base ? &visited_urls : nullptr);
    if (!manifest_response && !manifest_response.error().while_reading_body)
        return std::unexpected(fmt::format("update.json: {}", manifest_response.error().message));
    if (manifest_response && manifest_response->status != 200)
        return std::unexpected(fmt::format("update.json: HTTP {}", manifest_response->status));

    // update.sig and zelk.dll come from the release whose update.json was
    // read, even if the site publishes a newer one meanwhile.
    const std::string files_base = pinned_release_base(settings.site, visited_urls).value_or(std::string(base));

    if (!manifest_response) return std::unexpected(manifest_response.error().message);
    // These exact bytes are both parsed and verified, so the build and
    // digest used below are the signed ones once the signature checks out.
    const std::string& manifest_bytes = manifest_response->body;
    const auto manifest = read_manifest(manifest_bytes);
    if (!manifest) return std::unexpected(fmt::format("update manifest: {}", manifest.error()));
    if (manifest->build <= installed_build) return std::nullopt;

    auto signature = fetch_release_file(client, files_base, "update.sig", signature_size_limit);
    if (!signature) return std::unexpected(signature.error());
    if (!text::is_valid_utf8(*signature)) return std::unexpected("invalid signature encoding");
    if (!verify_release_signature(release_key, manifest_bytes, *signature))
        return std::unexpected("the update is not signed with the release key");

    DownloadPacer pacer(download_watcher);
    auto dll = fetch_release_file(client, files_base, "zelk.dll", dll_size_limit,
                                  [&pacer](std::uint64_t received, std::optional<std::uint64_t> total) {
                                      pacer.arrived(received, total, std::chrono::steady_clock::now());
                                  });
    pacer.ended();
    if (!dll) return std::unexpected(dll.error());
    if (!digest_matches(sha256_hex(*dll), manifest->sha256)) return std::unexpected("the downloaded zelk.dll is not the one signed");
    return SignedUpdate{manifest->build, std::move(*dll)};
}

}  // namespace zelk
