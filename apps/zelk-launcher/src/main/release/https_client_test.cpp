// The release client's HTTPS against a real TLS server: the release site
// stand-in on https://localhost.
#include "main/release/https_client.h"

#include "zelk/testing/release_site_stand_in.h"

#include <gtest/gtest.h>

#include <set>

namespace zelk {
namespace {

using namespace std::chrono_literals;

// Requests may take as long as on a busy machine they do; only the tests of
// the time limit itself give the client a short one, which they must run
// into. What bounds the whole wait is a limit only a hang reaches.
constexpr std::chrono::milliseconds generous_limit = 30s;
constexpr std::chrono::milliseconds short_limit = 2s;
constexpr auto hang_limit = 60s;

class HttpsClientTest : public testing::ReleaseSiteTest {
protected:
    std::string manifest_address(const std::string& account) { return download_base(account) + "/update.json"; }
};

TEST_F(HttpsClientTest, FollowsTheSitesRedirectChainAndRecordsEveryHop) {
    const auto account = account_for("newer");
    HttpsClient client(test_root_, generous_limit);
    std::vector<std::string> visited;
    const auto response = client.get(manifest_address(account), 4096, &visited);
    // Asserted, because the lines below read the response, which an expected holding an error does
    // not have.
    ASSERT_TRUE(response.has_value()) << response.error().message;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, served("newer", "update.json"));
    // The list starts with the requested address and keeps each redirect target whole, query
    // included, in the order followed.
    EXPECT_EQ(visited, (std::vector<std::string>{
                           manifest_address(account),
                           "https://localhost/" + account + "/zelk/releases/download/release-7.3_b/update.json",
                           "https://localhost/file-store/" + account + "/release-7.3_b/update.json?token=stand-in",
                       }));
}

TEST_F(HttpsClientTest, AddsOnlyCacheControlAndReusesOneConnection) {
    const auto account = account_for("newer");
    HttpsClient client(test_root_, generous_limit);
    // One client fetches all three files, since connections are reused only within a client. Each
    // body may have up to 1 << 20, that is 1,048,576, bytes.
    for (const char* file : {"update.json", "update.sig", "zelk.dll"})
        ASSERT_TRUE(client.get(download_base(account) + "/" + file, 1 << 20).has_value()) << file;

    const auto seen = requests(account);
    ASSERT_EQ(seen.size(), 9u);  // three files, three hops each
    for (const auto& request : seen) {
        // Holds across redirects as well as files, because the client reads a redirect's body to
        // its end; breaking off a transfer midway would cost the connection.
        EXPECT_EQ(request.connection, seen.front().connection) << request.path;
        // A set ignores the order of the headers, and a name sent twice counts once.
        std::set<std::string> names;
        for (const auto& [name, value] : request.headers) {
            names.insert(name);
            if (name == "Cache-Control") {
                EXPECT_EQ(value, "no-cache");
            }
        }
        // Host and Accept are the HTTP client's own; nothing else is added.
        EXPECT_EQ(names, (std::set<std::string>{"Host", "Accept", "Cache-Control"})) << request.path;
    }
}

// The client counts from 0 and gives up when another redirect arrives with the count at 10. Ten
// redirects therefore take eleven requests, the last of them answered with 200, while an eleventh
// redirect fails without being followed.
TEST_F(HttpsClientTest, FollowsTenRedirectsButNotEleven) {
    HttpsClient client(test_root_, generous_limit);
    const auto ten = client.get(manifest_address(account_for("ten-redirects")), 4096);
    ASSERT_TRUE(ten.has_value()) << ten.error().message;
    EXPECT_EQ(ten->status, 200);

    const auto eleven = client.get(manifest_address(account_for("eleven-redirects")), 4096);
    ASSERT_FALSE(eleven.has_value());
    EXPECT_FALSE(eleven.error().while_reading_body);
    EXPECT_EQ(eleven.error().message, "Maximum (10) redirects followed");
}

TEST_F(HttpsClientTest, RefusesARedirectToPlainHttp) {
    const auto account = account_for("redirect-to-http");
    HttpsClient client(test_root_, generous_limit);
    std::vector<std::string> visited;
    const auto response = client.get(manifest_address(account), 4096, &visited);
    ASSERT_FALSE(response.has_value());
    EXPECT_FALSE(response.error().while_reading_body);
    const std::string target = "http://localhost/" + account + "/zelk/releases/download/release-7.3_b/update.json";
    EXPECT_EQ(response.error().message,
              "the redirect to " + target + " was refused: only HTTPS addresses are followed");
    // An address is recorded only after it has passed the HTTPS check, so the refused target is
    // not in the list.
    EXPECT_EQ(visited, std::vector<std::string>{manifest_address(account)});
}

TEST_F(HttpsClientTest, TimeLimitCoversTheWholeRedirectChain) {
    // Each of the three hops answers within 0.8 s; together they take longer
    // than the 2 s that the whole request may take.
    HttpsClient client(test_root_, short_limit);
    const auto started = std::chrono::steady_clock::now();
    // Each hop gets only what is left of the limit: if the first two take 0.8 s each, about 0.4 s
    // remain for the third. A fresh limit per hop would let this request succeed.
    const auto response = client.get(manifest_address(account_for("slow-redirects")), 4096);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(response.has_value());
    // The time runs out before the headers of a final response are in, so this does not count as a
    // failure while reading the body.
    EXPECT_FALSE(response.error().while_reading_body);
    EXPECT_NE(response.error().message.find("timed out"), std::string::npos) << response.error().message;
    EXPECT_LT(took, hang_limit);
}

// One body and how its download must end. When it is delivered, error_start goes unused; otherwise
// only the start of the message is compared, as the rest varies with the account or the time
// measured.
struct BodyCase {
    std::string scenario;
    bool delivered;
    std::string error_start;
    std::chrono::milliseconds limit = generous_limit;
};

// Takes the parameter through WithParamInterface because the fixture already derives from the test
// base class; TestWithParam would bring in a second one.
class HttpsClientBody : public HttpsClientTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(HttpsClientBody, IsCappedAndTimedWhileItStreams) {
    const auto account = account_for(GetParam().scenario);
    HttpsClient client(test_root_, GetParam().limit);
    const auto started = std::chrono::steady_clock::now();
    // The client compares each piece with the room left under 4096 bytes: with 4000 stored, a
    // piece of 96 is taken and one of 97 stops the transfer. A body of exactly 4096 bytes passes,
    // and an endless one fails as soon as it crosses the cap, without waiting for the time limit.
    const auto response = client.get(manifest_address(account), 4096);
    EXPECT_LT(std::chrono::steady_clock::now() - started, hang_limit);
    if (GetParam().delivered) {
        ASSERT_TRUE(response.has_value()) << response.error().message;
        EXPECT_EQ(response->body, served(GetParam().scenario, "update.json"));
        return;
    }
    ASSERT_FALSE(response.has_value());
    // The status 200 had arrived before the body failed, which is what sets these failures apart
    // from those before a response.
    EXPECT_TRUE(response.error().while_reading_body);
    EXPECT_TRUE(response.error().message.starts_with(GetParam().error_start)) << response.error().message;
}

// Names the file store and not the requested address, because the message gives the last address
// the redirects led to. It stops where the account begins.
const std::string over_limit = "the response from https://localhost/file-store/";

// Only the last case gets the short limit: its body must fail by running out of time, the other
// failures by size.
INSTANTIATE_TEST_SUITE_P(
    Bodies, HttpsClientBody,
    ::testing::Values(BodyCase{"manifest-at-limit", true, ""},
                      BodyCase{"manifest-over-limit", false, over_limit},
                      BodyCase{"manifest-chunked-oversize", false, over_limit},  // no Content-Length at all
                      BodyCase{"manifest-endless", false, over_limit},
                      BodyCase{"manifest-drip", false, "Operation timed out", short_limit}),
    [](const auto& param_info) { return testing::scenario_test_name(param_info.param.scenario); });

TEST_F(HttpsClientTest, HandsBackOtherStatusesWithoutTheirBody) {
    HttpsClient client(test_root_, generous_limit);
    const auto response = client.get(manifest_address(account_for("manifest-status")), 4096);
    // A status such as 404 is a result and not a failure, so callers have to check it themselves.
    ASSERT_TRUE(response.has_value()) << response.error().message;
    EXPECT_EQ(response->status, 404);
    // The body callback turns the bytes of such a response away, which curl reports as an error.
    // The client looks at the status before that error, so the 404 still comes back, with an empty
    // body.
    EXPECT_EQ(response->body, "");
}

TEST_F(HttpsClientTest, ASilentServerTimesOutBeforeAResponse) {
    HttpsClient client(test_root_, short_limit);
    const auto response = client.get(manifest_address(account_for("manifest-silent")), 4096);
    ASSERT_FALSE(response.has_value());
    // No headers ever came in, so the failure lies before the response, and its text is curl's
    // own.
    EXPECT_FALSE(response.error().while_reading_body);
    EXPECT_TRUE(response.error().message.starts_with("Operation timed out")) << response.error().message;
}

}  // namespace
}  // namespace zelk
