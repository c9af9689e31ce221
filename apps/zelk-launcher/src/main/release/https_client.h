// The release client's HTTPS: GET only, redirects followed here (so every
// hop is seen and must be HTTPS), one overall time limit per request, body
// caps enforced while the body streams in.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

struct HttpsResponse {
    long status = 0;
    std::string body;  // read only for status 200; other bodies are not wanted
};

struct HttpsFailure {
    // False when the request failed before the final response's status
    // arrived (no connection, TLS, a refused redirect, time out); true when
    // a 200 response's body could not be read in full.
    bool while_reading_body = false;
    std::string message;
};

// Told how much of a 200 response's body has arrived (and its length, when
// the response gave one): as it streams in, and now and then while it waits.
using BodyProgress = std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

class HttpsClient {
public:
    // Trusts exactly the PEM roots given. The time limit covers one request
    // whole: connection, every redirect and the body.
    HttpsClient(std::string_view trusted_roots_pem, std::chrono::milliseconds request_time_limit);
    ~HttpsClient();
    HttpsClient(const HttpsClient&) = delete;
    HttpsClient& operator=(const HttpsClient&) = delete;

    // GETs `url` with "Cache-Control: no-cache", following up to 10
    // redirects; a 200 body longer than `body_limit` fails. With
    // `visited_urls`, the request URL and then every redirect target are
    // appended to it. With `body_progress`, it is told how the final 200
    // body comes in. Requests of one client reuse its connections.
    std::expected<HttpsResponse, HttpsFailure> get(const std::string& url, std::size_t body_limit,
                                                   std::vector<std::string>* visited_urls = nullptr,
                                                   const BodyProgress& body_progress = {});

private:
    struct Session;
    std::unique_ptr<Session> session_;
};

}  // namespace zelk
