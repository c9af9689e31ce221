#include "main/release/release_site.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelk {
namespace {

const ReleaseSite site{.origin = "https://github.com", .repository_path = "/zelk-mod/zelk"};
// Ends with a slash, so a case appends the tag directly, then /update.json.
const std::string pinned = "https://github.com/zelk-mod/zelk/releases/download/";

TEST(ReleaseSite, DownloadBaseIsTheNewestReleaseFolder) {
    EXPECT_EQ(release_download_base(site), "https://github.com/zelk-mod/zelk/releases/latest/download");
}

struct ManifestUrlCase {
    std::string name;
    std::int64_t seconds_since_1970;
    // Holds only what follows the download base, not a whole address; the test puts the base in
    // front.
    std::string url;
};

class ManifestUrl : public ::testing::TestWithParam<ManifestUrlCase> {};

TEST_P(ManifestUrl, ChangesItsQueryEveryTwentySeconds) {
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(GetParam().seconds_since_1970));
    const std::string base = "https://github.com/zelk-mod/zelk/releases/latest/download";
    EXPECT_EQ(manifest_url(base, true, now), base + GetParam().url);
}

// Whole periods are counted by integer division: 19 / 20 is 0 and 20 / 20 is 1. 1,700,000,019 is
// 85,000,000 periods and 19 seconds, the last second of its window, and 20 seconds later the count
// is one higher. The time before 1970 is held at 0 instead of giving -5.
INSTANTIATE_TEST_SUITE_P(
    Clock, ManifestUrl,
    ::testing::Values(ManifestUrlCase{"Epoch", 0, "/update.json?release_check=0"},
                      ManifestUrlCase{"LastSecondOfFirstWindow", 19, "/update.json?release_check=0"},
                      ManifestUrlCase{"SecondWindow", 20, "/update.json?release_check=1"},
                      ManifestUrlCase{"Recent", 1'700'000'019, "/update.json?release_check=85000000"},
                      ManifestUrlCase{"Recent20Later", 1'700'000'039, "/update.json?release_check=85000001"},
                      ManifestUrlCase{"Before1970", -100, "/update.json?release_check=0"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(ReleaseSite, OtherBasesGetNoQuery) {
    // The current time can be used here because the clock is not read into the address when the
    // base is not the download base.
    EXPECT_EQ(manifest_url("https://mirror.example/zelk", false, std::chrono::system_clock::now()),
              "https://mirror.example/zelk/update.json");
}

struct TagCase {
    std::string name;
    std::string url;
    // Empty when the address must not pin a release.
    std::optional<std::string> tag;
};

class PinnedReleaseTag : public ::testing::TestWithParam<TagCase> {};

TEST_P(PinnedReleaseTag, CountsOnlyAddressesOfOneReleasesManifest) {
    EXPECT_EQ(pinned_release_tag(site, GetParam().url), GetParam().tag);
}

// The 45 is the path without its tag: 33 characters of repository path and download folder plus 12
// of /update.json. So 82 letters make a path of exactly 127, and 83 go one over. NoTag has a path
// of 44, where the folder and the file name share one slash, and EmptyTag has 45; both fall below
// the minimum of 46.
INSTANTIATE_TEST_SUITE_P(
    Addresses, PinnedReleaseTag,
    ::testing::Values(
        TagCase{"Pinned", pinned + "release-7.3_b/update.json", "release-7.3_b"},
        TagCase{"ThreeDots", pinned + ".../update.json", "..."},
        TagCase{"SchemeInCapitals", "HTTPS://github.com/zelk-mod/zelk/releases/download/v1/update.json", "v1"},
        TagCase{"FragmentIgnored", pinned + "v1/update.json#top", "v1"},
        TagCase{"PathOf127", pinned + std::string(127 - 45, 'a') + "/update.json", std::string(127 - 45, 'a')},
        TagCase{"PathOf128", pinned + std::string(128 - 45, 'a') + "/update.json", std::nullopt},
        TagCase{"Query", pinned + "v1/update.json?x=1", std::nullopt},
        TagCase{"EmptyQuery", pinned + "v1/update.json?", std::nullopt},
        TagCase{"Port", "https://github.com:443/zelk-mod/zelk/releases/download/v1/update.json", std::nullopt},
        TagCase{"UserInformation", "https://me@github.com/zelk-mod/zelk/releases/download/v1/update.json",
                std::nullopt},
        TagCase{"OtherHost", "https://objects.example/zelk-mod/zelk/releases/download/v1/update.json", std::nullopt},
        TagCase{"HostInCapitals", "https://GitHub.com/zelk-mod/zelk/releases/download/v1/update.json", std::nullopt},
        TagCase{"PlainHttp", "http://github.com/zelk-mod/zelk/releases/download/v1/update.json", std::nullopt},
        TagCase{"OtherRepository", "https://github.com/other/zelk/releases/download/v1/update.json", std::nullopt},
        TagCase{"OtherFile", pinned + "v1/update.sig", std::nullopt},
        TagCase{"NoTag", pinned + "update.json", std::nullopt},
        TagCase{"EmptyTag", pinned + "/update.json", std::nullopt},
        TagCase{"DotTag", pinned + "./update.json", std::nullopt},
        TagCase{"DotDotTag", pinned + "../update.json", std::nullopt},
        TagCase{"PlusInTag", pinned + "v1+b/update.json", std::nullopt},
        TagCase{"PercentInTag", pinned + "v1%2Fb/update.json", std::nullopt},
        TagCase{"SlashInTag", pinned + "v1/b/update.json", std::nullopt},
        TagCase{"NonAsciiTag", pinned + "v\xc3\xa9/update.json", std::nullopt},
        TagCase{"LatestDownload", release_download_base(site) + "/update.json", std::nullopt}),
    [](const auto& param_info) { return param_info.param.name; });

// The first address has a query and the wrong folder, and the second has a plus sign in its tag,
// so the third is the first to pin. The fourth would pin too but comes later.
TEST(ReleaseSite, PinsTheFirstPinningAddressAndRebuildsItsBase) {
    const std::vector<std::string> visited = {
        release_download_base(site) + "/update.json?release_check=1",
        pinned + "v1+b/update.json",
        "HTTPS://github.com/zelk-mod/zelk/releases/download/first/update.json#x",
        pinned + "second/update.json",
        "https://objects.example/store/update.json?token=1",
    };
    // The capitals of the scheme and the fragment are gone, because the base is built from the
    // site and the tag, not cut from the address.
    EXPECT_EQ(pinned_release_base(site, visited), pinned + "first");
    // Only the two addresses that do not pin are passed, so there is no base.
    EXPECT_EQ(pinned_release_base(site, std::vector<std::string>(visited.begin(), visited.begin() + 2)),
              std::nullopt);
    EXPECT_EQ(pinned_release_base(site, {}), std::nullopt);
}

}  // namespace
}  // namespace zelk
