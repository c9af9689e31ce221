// The release client: is there a signed zelk.dll newer than the installed
// build, and if so, what are its bytes?
#pragma once

#include "main/release/download_progress.h"
#include "main/release/release_site.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zelk {

struct SignedUpdate {
    std::uint32_t build = 0;  // of the signed manifest
    std::string dll;          // the whole zelk.dll, at most 64 MiB, its digest checked
};

// What a release client is bound to: the site, the roots it trusts, and
// the overall time limit of each of its requests.
struct ReleaseClientSettings {
    ReleaseSite site;
    std::string_view trusted_roots_pem;
    std::chrono::milliseconds request_time_limit{30000};
};

inline constexpr std::size_t manifest_size_limit = 4096;
inline constexpr std::size_t signature_size_limit = 4096;
inline constexpr std::size_t dll_size_limit = 67'108'864;

// Reads update.json under `base`; when it announces a build greater than
// `installed_build`, reads update.sig and zelk.dll (from the release that
// the redirects of update.json pinned, when `base` is the site's download
// base) and returns the DLL once the manifest's Ed25519 signature under
// `release_key` and the DLL's SHA-256 check out. Nothing when up to date.
// Blocks; writes nothing; keeps nothing after it returns. `download_watcher`
// is told how the body of zelk.dll comes in (paced, DownloadPacer) and when
// its download ends; nothing about the two small files.
std::expected<std::optional<SignedUpdate>, std::string> fetch_signed_update(
    const ReleaseClientSettings& settings, std::string_view base, std::string_view release_key,
    std::uint32_t installed_build, const DownloadWatcher& download_watcher = {});

}  // namespace zelk
