/*
 * Builds the addresses of a release site and recognises which visited addresses name the manifest
 * of one particular release. One path forms the download base and the manifest address under it.
 * The other takes the addresses visited, extracts a tag from the first that fits the strict form,
 * and builds a fixed base from the site's own texts and that tag.
 */
#include "main/release/release_site.h"

#include "zelk/text/utf.h"

#include <fmt/format.h>

#include <algorithm>

namespace zelk {
namespace {

constexpr std::string_view https_prefix = "https://";
constexpr std::string_view download_folder = "/releases/download/";
constexpr std::string_view manifest_suffix = "/update.json";
constexpr std::size_t longest_pinned_path = 127;

// Neither a slash nor a percent sign is accepted, so a tag stays a single, unescaped path segment.
bool is_tag_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

std::string_view origin_host(const ReleaseSite& site) {
    std::string_view origin = site.origin;
    // The min keeps substr from throwing when the origin is shorter than the prefix; the host is
    // then empty. The view points into site.origin and must not outlive it.
    return origin.substr(std::min(origin.size(), https_prefix.size()));
}

}  // namespace

std::string release_download_base(const ReleaseSite& site) {
    return site.origin + site.repository_path + "/releases/latest/download";
}

std::string manifest_url(std::string_view base, bool base_is_download_base,
                         std::chrono::system_clock::time_point now) {
    if (!base_is_download_base) return fmt::format("{}/update.json", base);
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
    // A clock set before 1970 gives period 0 instead of a negative number.
    const long long period = seconds < 0 ? 0 : seconds / 20;
    return fmt::format("{}/update.json?release_check={}", base, period);
}

std::string address_in_messages(std::string_view url) { return std::string(url.substr(0, url.find_first_of("?#"))); }

std::optional<std::string> pinned_release_tag(const ReleaseSite& site, std::string_view url) {
    if (url.size() < https_prefix.size() ||
        !text::equals_ignoring_ascii_case(url.substr(0, https_prefix.size()), https_prefix))
        return std::nullopt;
    url.remove_prefix(https_prefix.size());
    // The fragment never reaches the server; it does not count.
    url = url.substr(0, url.find('#'));
    // Tested after the fragment is cut off, so a question mark inside the fragment does no harm.
    if (url.find('?') != std::string_view::npos) return std::nullopt;
    const auto path_start = url.find('/');
    if (path_start == std::string_view::npos || url.substr(0, path_start) != origin_host(site)) return std::nullopt;

    const std::string_view path = url.substr(path_start);
    const std::string prefix = site.repository_path + std::string(download_folder);
    // The extra 1 demands a tag of at least one character. It also stops prefix and suffix from
    // sharing a slash, as in /releases/download/update.json, where the subtraction below would
    // wrap around.
    if (path.size() > longest_pinned_path || path.size() < prefix.size() + manifest_suffix.size() + 1 ||
        !path.starts_with(prefix) || !path.ends_with(manifest_suffix))
        return std::nullopt;
    const std::string_view tag = path.substr(prefix.size(), path.size() - prefix.size() - manifest_suffix.size());
    if (tag == "." || tag == ".." || !std::all_of(tag.begin(), tag.end(), is_tag_character)) return std::nullopt;
    return std::string(tag);
}

std::optional<std::string> pinned_release_base(const ReleaseSite& site, std::span<const std::string> visited_urls) {
    for (const auto& url : visited_urls)
        if (auto tag = pinned_release_tag(site, url))
            return site.origin + site.repository_path + std::string(download_folder) + *tag;
    return std::nullopt;
}

}  // namespace zelk
