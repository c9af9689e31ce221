// fetch_signed_update against the release site stand-in: the real redirect
// chain, a real TLS server, a release key made for this run.
#include "main/release/release_client.h"

#include "main/release/release_settings.h"
#include "zelk/testing/release_site_stand_in.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zelk {
namespace {

using namespace std::chrono_literals;

// Requests may take as long as on a busy machine they do; only the
// scenarios about the time limit itself are given a short one, which they
// must run into.
constexpr std::chrono::milliseconds generous_limit = 30s;
// Limits each request by itself, not the whole fetch, so a scenario that stalls on a later file
// may first spend time on the earlier ones.
constexpr std::chrono::milliseconds short_limit = 2s;

class FetchSignedUpdate : public testing::ReleaseSiteTest {
protected:
    // Checks against the account's own download base, the one case in which fetch_signed_update
    // records redirects and pins the release they lead to. Tests of any other base call
    // fetch_signed_update directly.
    std::expected<std::optional<SignedUpdate>, std::string> fetch(const std::string& account,
                                                                   std::uint32_t installed_build,
                                                                   std::chrono::milliseconds limit = generous_limit,
                                                                   const DownloadWatcher& watcher = {}) {
        return fetch_signed_update(settings_for(account, limit), download_base(account), release_key_,
                                   installed_build, watcher);
    }

};

TEST_F(FetchSignedUpdate, ReturnsANewerSignedBuildFromThePinnedRelease) {
    const auto account = account_for("newer");
    // The address of update.json depends on the clock read inside the call, so the call is
    // bracketed by two readings of the same clock.
    const auto before = std::chrono::system_clock::now();
    const auto update = fetch(account, 6);
    const auto after = std::chrono::system_clock::now();
    ASSERT_TRUE(update.has_value()) << update.error();
    ASSERT_TRUE(update->has_value());
    EXPECT_EQ((*update)->build, 7u);
    EXPECT_EQ((*update)->dll, served("newer", "zelk.dll"));

    const auto seen = requests(account);
    // Must stop the test on a mismatch, since the fixed indexes below rely on it: 0 to 2 are
    // update.json, 3 and 4 update.sig, 5 and 6 zelk.dll.
    ASSERT_EQ(seen.size(), 7u);  // update.json over three hops, then two hops each under the pinned tag
    const std::string pinned = "/" + account + "/zelk/releases/download/release-7.3_b/";
    EXPECT_EQ(seen[0].path, "/" + account + "/zelk/releases/latest/download/update.json");
    // Numbers the 20-second window a time falls in by whole division: seconds 100 to 119 give 5,
    // second 120 gives 6. A window may turn over during the call, so the number from before or
    // after it is accepted.
    const auto window = [](auto time) {
        return std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count() / 20;
    };
    EXPECT_TRUE(seen[0].query == "release_check=" + std::to_string(window(before)) ||
                seen[0].query == "release_check=" + std::to_string(window(after)))
        << seen[0].query;
    EXPECT_EQ(seen[3].path, pinned + "update.sig");
    EXPECT_EQ(seen[3].query, "");
    EXPECT_EQ(seen[5].path, pinned + "zelk.dll");
    // One HttpsClient makes all the requests of a fetch and keeps its connection open. A client
    // made anew for each file would show up here as a different connection.
    for (const auto& request : seen) EXPECT_EQ(request.connection, seen[0].connection) << request.path;
}

// Covers an installed build equal to the announced one (7 and 7), one above it (8), and 0 against
// 0. The client compares with <=, so an equal build is not an update, and a release numbered 0 is
// not offered even when the installed build is 0.
TEST_F(FetchSignedUpdate, StopsAfterTheManifestWhenNothingIsNewer) {
    for (const auto& [scenario, installed] :
         std::vector<std::pair<std::string, std::uint32_t>>{{"newer", 7}, {"newer", 8}, {"build-zero", 0}}) {
        const auto account = account_for(scenario);
        // Stays 0 because the pacer that calls the watcher is created only after the signature has
        // been verified, so not even the report of an end is sent.
        int reports = 0;
        const auto update = fetch(account, installed, generous_limit, [&](const DownloadProgress&) { ++reports; });
        ASSERT_TRUE(update.has_value()) << update.error();
        // Being up to date is a success that holds an empty optional, which callers must keep
        // apart from an error.
        EXPECT_FALSE(update->has_value()) << scenario << " installed " << installed;
        EXPECT_EQ(reports, 0) << "the manifest's body was reported as a download";
        for (const auto& request : requests(account))
            EXPECT_TRUE(request.path.ends_with("/update.json")) << request.path;  // no update.sig, no zelk.dll
    }
}

struct AcceptedCase {
    std::string scenario;
    std::string files_from;  // "pinned" or "latest": where update.sig and zelk.dll were asked for
    std::chrono::milliseconds limit = generous_limit;
};

// Takes WithParamInterface rather than TestWithParam, which would bring in a second
// ::testing::Test base beside the one from the fixture.
class FetchSignedUpdateAccepts : public FetchSignedUpdate, public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P(FetchSignedUpdateAccepts, ReturnsTheSignedBuild) {
    const auto account = account_for(GetParam().scenario);
    const auto update = fetch(account, 6, GetParam().limit);
    ASSERT_TRUE(update.has_value()) << update.error();
    ASSERT_TRUE(update->has_value());
    EXPECT_EQ((*update)->build, 7u);
    EXPECT_EQ((*update)->dll, served(GetParam().scenario, "zelk.dll"));

    // Neither folder contains the other: the latest one has "latest/" between "releases/" and
    // "download/". Finding one in a path therefore rules out the other kind of address.
    const std::string folder = GetParam().files_from == "pinned" ? "/zelk/releases/download/"
                                                                 : "/zelk/releases/latest/download/";
    // Guards against a loop that finds no matching request and so checks nothing.
    bool asked_for_signature = false;
    // Only the address the client itself chose for update.sig tells where it looked. Requests to
    // the file store or through extra hops are where redirects sent it, so they are passed over
    // and the search ends at the first match.
    for (const auto& request : requests(account))
        if (request.path.ends_with("/update.sig") && !request.path.starts_with("/file-store/") &&
            request.path.find("/hops/") == std::string::npos) {
            EXPECT_NE(request.path.find(folder), std::string::npos) << request.path;
            asked_for_signature = true;
            break;
        }
    EXPECT_TRUE(asked_for_signature);
}

// The at-limit scenarios show that a size limit includes its last byte, and ten-redirects that ten
// are still followed; the refused table holds their counterparts just beyond. An upper-case
// signature is accepted, while an upper-case digest is refused there. Scenario names contain
// hyphens, which GoogleTest does not allow in test names, hence scenario_test_name.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, FetchSignedUpdateAccepts,
    ::testing::Values(
        AcceptedCase{"array-form", "pinned"},
        AcceptedCase{"manifest-at-limit", "pinned"},  // 4096 bytes
        AcceptedCase{"signature-padded", "pinned"},
        AcceptedCase{"signature-upper-case", "pinned"},
        AcceptedCase{"dll-at-limit", "pinned"},  // 64 MiB
        AcceptedCase{"ten-redirects", "latest"},
        // Addresses that do not pin a release: the files come from the
        // download base itself.
        AcceptedCase{"redirect-to-other-host", "latest"},
        AcceptedCase{"pinned-with-query", "latest"},
        AcceptedCase{"pinned-with-port", "latest"},
        AcceptedCase{"tag-with-plus", "latest"},
        AcceptedCase{"tag-with-percent", "latest"}),
    [](const auto& param_info) { return testing::scenario_test_name(param_info.param.scenario); });

// The base names a release's folder directly and differs from the site's download base, so no
// redirects are recorded and the other two files are asked for under this same base.
TEST_F(FetchSignedUpdate, TakesAnotherBaseAsItIsWithoutQueryOrPinning) {
    const auto account = account_for("newer");
    const std::string base = "https://localhost/" + account + "/zelk/releases/download/release-7.3_b";
    const auto update = fetch_signed_update(settings_for(account), base, release_key_, 0);
    ASSERT_TRUE(update.has_value()) << update.error();
    ASSERT_TRUE(update->has_value());
    const auto seen = requests(account);
    // Stops before the first request is indexed if none was logged.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].path, "/" + account + "/zelk/releases/download/release-7.3_b/update.json");
    EXPECT_EQ(seen[0].query, "");
}

// The whole message, or its start and end where its middle names the
// stand-in's address or the HTTP client's own wording.
struct ExpectedMessage {
    // Holds the whole message when exact is set; end is not looked at then.
    std::string start;
    std::string end;
    bool exact = false;
};
ExpectedMessage exactly(const std::string& message) { return {message, message, true}; }
ExpectedMessage starting(const std::string& start, const std::string& end = "") { return {start, end}; }

struct RefusedCase {
    std::string scenario;
    ExpectedMessage error;
    std::chrono::milliseconds limit = generous_limit;
};

class FetchSignedUpdateRefuses : public FetchSignedUpdate, public ::testing::WithParamInterface<RefusedCase> {};

// Each scenario announces a build above 6 or fails before the builds are compared; otherwise the
// fetch would end as up to date and not reach the failure meant.
TEST_P(FetchSignedUpdateRefuses, WithTheMessageOfItsFailure) {
    const auto update = fetch(account_for(GetParam().scenario), 6, GetParam().limit);
    ASSERT_FALSE(update.has_value());
    const ExpectedMessage& expected = GetParam().error;
    // Compares whole messages where possible, so a failure prints both texts in full.
    if (expected.exact) {
        EXPECT_EQ(update.error(), expected.start);
    } else {
        EXPECT_TRUE(update.error().starts_with(expected.start)) << update.error();
        EXPECT_TRUE(update.error().ends_with(expected.end)) << update.error();
    }
}

// Messages about size name the address where the redirects ended, the file store, and not the one
// first asked for. They carry no file name in front, because an error met while reading a body is
// passed on as it is.
const std::string too_large = "the response from https://localhost/file-store/";

// The start of a message tells when the request failed. Before a response, or on a wrong status,
// the file's name is put in front: manifest-silent gives "update.json: Operation timed out". Once
// the body is being read it is left out: manifest-drip gives just "Operation timed out". A change
// to while_reading_body or to how the client uses it shows up in these pairs.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, FetchSignedUpdateRefuses,
    ::testing::Values(
        RefusedCase{"manifest-status", exactly("update.json: HTTP 404")},
        RefusedCase{"manifest-silent", starting("update.json: Operation timed out"), short_limit},
        RefusedCase{"manifest-over-limit",
                    starting(too_large, "/update.json exceeds the size limit of 4096 bytes")},
        RefusedCase{"manifest-chunked-oversize", starting(too_large, "exceeds the size limit of 4096 bytes")},
        RefusedCase{"manifest-endless", starting(too_large, "exceeds the size limit of 4096 bytes")},
        RefusedCase{"manifest-drip", starting("Operation timed out"), short_limit},
        RefusedCase{"manifest-invalid",
                    exactly("update manifest: \"build\" must be a whole number from 0 to 4294967295, found "
                            "4294967296 at line 1 column 20")},
        RefusedCase{"redirect-to-http", starting("update.json: the redirect to http://localhost/",
                                                 "/update.json was refused: only HTTPS addresses are followed")},
        // Addresses in messages keep no query: a file store's is a signed grant.
        RefusedCase{"redirect-to-http-with-token",
                    starting("update.json: the redirect to http://localhost/file-store/",
                             "/release-7.3_b/update.json was refused: only HTTPS addresses are followed")},
        // A redirect whose body cannot be read is a request that failed
        // before its response, never the redirect's status.
        RefusedCase{"redirect-body-drip", starting("update.json: Operation timed out"), short_limit},
        RefusedCase{"redirect-body-endless",
                    starting("update.json: the redirect from https://localhost/",
                             "/zelk/releases/latest/download/update.json sent a body over the size limit of 65536 "
                             "bytes")},
        RefusedCase{"eleven-redirects", exactly("update.json: Maximum (10) redirects followed")},
        RefusedCase{"slow-redirects", starting("update.json: Operation timed out"), short_limit},
        RefusedCase{"signature-status", exactly("update.sig: HTTP 500")},
        RefusedCase{"signature-redirect-to-http", starting("update.sig: the redirect to http://localhost/",
                                                           "/update.sig was refused: only HTTPS addresses are followed")},
        RefusedCase{"signature-silent", starting("update.sig: Operation timed out"), short_limit},
        RefusedCase{"signature-over-limit",
                    starting(too_large, "/update.sig exceeds the size limit of 4096 bytes")},
        RefusedCase{"signature-not-utf8", exactly("invalid signature encoding")},
        RefusedCase{"signature-bad", exactly("the update is not signed with the release key")},
        RefusedCase{"signature-other-key", exactly("the update is not signed with the release key")},
        RefusedCase{"dll-status", exactly("zelk.dll: HTTP 403")},
        RefusedCase{"dll-over-limit",
                    starting(too_large, "/zelk.dll exceeds the size limit of 67108864 bytes")},
        RefusedCase{"dll-endless", starting(too_large, "exceeds the size limit of 67108864 bytes")},
        RefusedCase{"dll-drip", starting("Operation timed out"), short_limit},
        RefusedCase{"dll-redirect-to-http", starting("zelk.dll: the redirect to http://localhost/",
                                                     "/zelk.dll was refused: only HTTPS addresses are followed")},
        RefusedCase{"digest-wrong", exactly("the downloaded zelk.dll is not the one signed")},
        RefusedCase{"digest-upper-case", exactly("the downloaded zelk.dll is not the one signed")}),
    [](const auto& param_info) { return testing::scenario_test_name(param_info.param.scenario); });

// What a watcher was told of zelk.dll's body, and how long the whole call
// took (the pace bounds the number of reports by it).
struct ToldDownload {
    std::expected<std::optional<SignedUpdate>, std::string> update;
    std::vector<DownloadProgress> reports;
    // Spans all requests of the call, not only zelk.dll, so it is at least as long as the download
    // and the bound on reports computed from it errs on the generous side.
    std::chrono::steady_clock::duration call_took{};
};

class DownloadReports : public FetchSignedUpdate {
protected:
    // The watcher writes to told by reference. That holds because fetch_signed_update blocks and
    // keeps nothing after it returns, so no report can arrive once told is handed back.
    ToldDownload fetch_watched(const std::string& scenario) {
        ToldDownload told;
        const auto started = std::chrono::steady_clock::now();
        told.update = fetch(account_for(scenario), 6, generous_limit,
                            [&told](const DownloadProgress& progress) { told.reports.push_back(progress); });
        told.call_took = std::chrono::steady_clock::now() - started;
        return told;
    }

    // Figures that only rise, each with the expected total, end with the
    // end, and come no oftener than the pace allows (the first at once, the
    // last figures and the end on top).
    static void expect_paced_rising_figures(const ToldDownload& told, std::optional<std::uint64_t> total) {
        ASSERT_GE(told.reports.size(), 2u);
        EXPECT_TRUE(told.reports.back().ended);
        for (std::size_t i = 0; i < told.reports.size(); ++i) {
            const DownloadProgress& report = told.reports[i];
            EXPECT_EQ(report.total, total) << "report " << i;
            EXPECT_EQ(report.ended, i + 1 == told.reports.size()) << "report " << i;
            if (i > 0) {
                EXPECT_GE(report.received, told.reports[i - 1].received) << "report " << i;
            }
        }
        // About ten reports a second at most.
        const auto paced_reports = told.call_took / std::chrono::milliseconds(100) + 1;
        EXPECT_LE(static_cast<long long>(told.reports.size()), paced_reports + 2)
            << told.reports.size() << " reports in "
            << std::chrono::duration_cast<std::chrono::milliseconds>(told.call_took);
    }
};

TEST_F(DownloadReports, RiseAndEndAtTheBodysSize) {
    for (const auto& [scenario, has_length] : {std::pair{"dll-paced", true}, {"dll-paced-chunked", false}}) {
        SCOPED_TRACE(scenario);
        const std::string dll = served(scenario, "zelk.dll");
        const ToldDownload told = fetch_watched(scenario);
        ASSERT_TRUE(told.update.has_value()) << told.update.error();
        ASSERT_TRUE(told.update->has_value());
        EXPECT_EQ((*told.update)->dll, dll);

        // A chunked response announces no length, so its reports must carry no total rather than a
        // guess or the bytes received so far.
        expect_paced_rising_figures(told, has_length ? std::optional<std::uint64_t>(dll.size()) : std::nullopt);
        ASSERT_GE(told.reports.size(), 2u);
        EXPECT_EQ(told.reports.back().received, dll.size());
        // The report before the end must already show the whole body, even if the pace would have
        // held it back. Otherwise a progress display could jump to the end from an older figure.
        EXPECT_EQ(told.reports[told.reports.size() - 2].received, dll.size())
            << "the last figures are not the whole body";
        // Without this, a client that reported only once the whole body was there would pass too.
        EXPECT_TRUE(std::ranges::any_of(told.reports, [&](const DownloadProgress& report) {
            return report.received > 0 && report.received < dll.size();
        })) << "no figures on the way";
    }
}

TEST_F(DownloadReports, OfADownloadBrokenHalfWayEndThereAndTheFailureIsAsWithoutAWatcher) {
    const std::string dll = served("dll-cut-at-half", "zelk.dll");
    const ToldDownload told = fetch_watched("dll-cut-at-half");
    ASSERT_FALSE(told.update.has_value());
    // The same scenario without a watcher: watching a download must not alter the error the caller
    // gets.
    const auto unwatched = fetch(account_for("dll-cut-at-half"), 6, generous_limit);
    ASSERT_FALSE(unwatched.has_value());
    EXPECT_EQ(told.update.error(), unwatched.error());

    // The total stays the announced full size although only half arrives. The end is reported here
    // as well, because fetch_signed_update tells the pacer that the download ended before it looks
    // at whether it succeeded.
    expect_paced_rising_figures(told, dll.size());
    ASSERT_FALSE(told.reports.empty());
    EXPECT_EQ(told.reports.back().received, dll.size() / 2);
}

// Uses a port on which no server is expected, so the connection itself fails. The rest of the
// message is the HTTP client's own wording, so only the file name in front is checked.
TEST_F(FetchSignedUpdate, FailsBeforeAResponseWhenNothingListens) {
    const auto update = fetch_signed_update(settings_for(account_for("newer")), "https://localhost:1/zelk",
                                            release_key_, 0);
    ASSERT_FALSE(update.has_value());
    EXPECT_TRUE(update.error().starts_with("update.json: ")) << update.error();
}

TEST_F(FetchSignedUpdate, TheLaunchersOwnSettingsDoNotTrustTheTestRoot) {
    auto settings = settings_for(account_for("newer"));
    settings.trusted_roots_pem = launcher_release_settings().trusted_roots_pem;
    const auto update = fetch_signed_update(settings, release_download_base(settings.site), release_key_, 0);
    ASSERT_FALSE(update.has_value());
    EXPECT_TRUE(update.error().starts_with("update.json: SSL certificate problem")) << update.error();
    // Also pins the limit the launcher really runs with, as the other tests set their own.
    EXPECT_EQ(launcher_release_settings().request_time_limit, 30s);
}

}  // namespace
}  // namespace zelk
