// Where the launcher's releases live, and which addresses count as one
// particular release. Pure rules on texts; no network.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelk {

struct ReleaseSite {
    std::string origin;           // "https://" and a host name: no port, no user, no slash after it
    std::string repository_path;  // "/" + account + "/zelk"
};

// origin + repository path + "/releases/latest/download": where the site
// serves the three files of its newest release, by redirecting to them.
std::string release_download_base(const ReleaseSite& site);

// The address of update.json under `base`. Under the download base it
// carries "?release_check=" and the number of whole 20-second periods since
// 1970, so that caches on the way hand out a manifest at most 20 s old.
std::string manifest_url(std::string_view base, bool base_is_download_base,
                         std::chrono::system_clock::time_point now);

// An address as messages name it: without its query and fragment, where a
// file store puts the short-lived signed parameters of its downloads.
std::string address_in_messages(std::string_view url);

// The tag of a visited address that names update.json of one release:
// https, the origin's host exactly (no port, no user), no query, a path of
// at most 127 characters of the form repository path +
// "/releases/download/" + tag + "/update.json", and a tag of ASCII letters,
// digits, "-", "." and "_" other than "." and "..".
std::optional<std::string> pinned_release_tag(const ReleaseSite& site, std::string_view url);

// The base of the release named by the first pinning address visited (in
// visiting order), rebuilt from the site and the tag; nothing when none is.
std::optional<std::string> pinned_release_base(const ReleaseSite& site, std::span<const std::string> visited_urls);

}  // namespace zelk
