#include "main/release/https_client.h"

#include "main/release/release_site.h"
#include "zelk/openssl/setup.h"
#include "zelk/platform/windows_text.h"
#include "zelk/text/utf.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/ssl.h>

#include <windows.h>

#include <mutex>

namespace zelk {
namespace {

constexpr int most_redirects = 10;
// A redirect's body is read only to keep the connection; no site sends more
// than a line of HTML there.
constexpr std::size_t redirect_body_limit = 65'536;

// libcurl writes every session's TLS secrets to the file that
// SSLKEYLOGFILE names, opening it once while it initialises. The launcher
// never wants that: the variable is hidden from that initialisation only
// (the game started later still gets it), and every connection's keylog
// callback is cleared besides.
constexpr wchar_t tls_key_log_variable[] = L"SSLKEYLOGFILE";

void initialise_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        // OpenSSL first, so that curl's own initialisation of it finds it
        // set up without a configuration file.
        openssl::initialise_without_config_file();
        const auto key_log = platform::environment_variable(tls_key_log_variable);
        if (key_log) ::SetEnvironmentVariableW(tls_key_log_variable, nullptr);
        curl_global_init(CURL_GLOBAL_DEFAULT);
        if (key_log) ::SetEnvironmentVariableW(tls_key_log_variable, key_log->c_str());
    });
}

CURLcode without_key_log(CURL*, void* ssl_context, void*) {
    ::SSL_CTX_set_keylog_callback(static_cast<SSL_CTX*>(ssl_context), nullptr);
    return CURLE_OK;
}

bool is_followed_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool is_https(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    return url.size() >= scheme.size() && text::equals_ignoring_ascii_case(url.substr(0, scheme.size()), scheme);
}

// What one hop of a request has seen so far.
struct Hop {
    CURL* curl = nullptr;
    std::size_t body_limit = 0;
    long status = 0;  // of the final (non-1xx) response, once its headers are in
    std::size_t redirect_body_read = 0;
    bool headers_complete = false;
    bool body_over_limit = false;
    std::string body;
    const BodyProgress* progress = nullptr;  // told about a 200 body, when the caller asked
    std::optional<std::uint64_t> total;      // the 200 body's Content-Length, when it gave one
};

bool is_reporting_body(const Hop& hop) {
    return hop.progress != nullptr && *hop.progress && hop.headers_complete && hop.status == 200 &&
           !hop.body_over_limit;
}

// Inside curl's callbacks: nothing may be thrown through curl.
void tell_progress(const Hop& hop) {
    if (!is_reporting_body(hop)) return;
    try {
        (*hop.progress)(hop.body.size(), hop.total);
    } catch (...) {
    }
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* context) {
    auto& hop = *static_cast<Hop*>(context);
    const std::string_view line(data, size * count);
    if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(hop.curl, CURLINFO_RESPONSE_CODE, &status);
        // An interim 1xx response is followed by the real one.
        if (status >= 200) {
            hop.status = status;
            hop.headers_complete = true;
            curl_off_t length = -1;
            if (curl_easy_getinfo(hop.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
                hop.total = static_cast<std::uint64_t>(length);
        }
    }
    return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* context) {
    auto& hop = *static_cast<Hop*>(context);
    const std::size_t length = size * count;
    if (is_followed_redirect(hop.status)) {  // read to keep the connection, then dropped
        if (length > redirect_body_limit - hop.redirect_body_read) {
            hop.body_over_limit = true;
            return 0;
        }
        hop.redirect_body_read += length;
        return length;
    }
    if (hop.status != 200) return 0;  // not wanted: stop the transfer
    // Counted as it arrives: a Content-Length, or its absence, proves nothing.
    if (length > hop.body_limit - hop.body.size()) {
        hop.body_over_limit = true;
        return 0;
    }
    hop.body.append(data, length);
    tell_progress(hop);
    return length;
}

// Called by curl now and then, also while no data arrives: a report held
// back by the caller's pace goes out then.
int on_transfer_info(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    tell_progress(*static_cast<Hop*>(context));
    return 0;
}

}  // namespace

struct HttpsClient::Session {
    struct CurlFree {
        void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    };
    struct ListFree {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };

    std::unique_ptr<CURL, CurlFree> curl;
    std::unique_ptr<curl_slist, ListFree> headers;
    std::chrono::milliseconds time_limit{};
    char error_text[CURL_ERROR_SIZE] = {};

    std::string error_of(CURLcode code) const {
        if (error_text[0] != '\0') return error_text;
        return curl_easy_strerror(code);
    }
};

HttpsClient::HttpsClient(std::string_view trusted_roots_pem, std::chrono::milliseconds request_time_limit)
    : session_(std::make_unique<Session>()) {
    initialise_curl_once();
    session_->time_limit = request_time_limit;
    session_->curl.reset(curl_easy_init());
    CURL* curl = session_->curl.get();
    if (curl == nullptr) return;
    session_->headers.reset(curl_slist_append(nullptr, "Cache-Control: no-cache"));

    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, session_->error_text);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, session_->headers.get());
    // Only the roots handed in count: no CA file or folder of this PC.
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    curl_blob roots{const_cast<char*>(trusted_roots_pem.data()), trusted_roots_pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &roots);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, without_key_log);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_transfer_info);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

HttpsClient::~HttpsClient() = default;

std::expected<HttpsResponse, HttpsFailure> HttpsClient::get(const std::string& url, std::size_t body_limit,
                                                            std::vector<std::string>* visited_urls,
                                                            const BodyProgress& body_progress) {
    CURL* curl = session_->curl.get();
    if (curl == nullptr || !session_->headers)
        return std::unexpected(HttpsFailure{false, "the HTTPS client could not be started"});
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + session_->time_limit;
    std::string address = url;
    if (visited_urls != nullptr) visited_urls->push_back(address);

    for (int redirects = 0;; ++redirects) {
        const auto remaining =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (remaining.count() <= 0)
            return std::unexpected(HttpsFailure{
                false, fmt::format("Operation timed out after {} milliseconds", session_->time_limit.count())});

        Hop hop{.curl = curl, .body_limit = body_limit, .progress = &body_progress};
        curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &hop);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &hop);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &hop);
        session_->error_text[0] = '\0';
        const CURLcode code = curl_easy_perform(curl);

        if (!hop.headers_complete) return std::unexpected(HttpsFailure{false, session_->error_of(code)});
        if (is_followed_redirect(hop.status)) {
            // A redirect whose body could not be read whole never arrived:
            // the request failed before its response.
            if (hop.body_over_limit)
                return std::unexpected(HttpsFailure{
                    false, fmt::format("the redirect from {} sent a body over the size limit of {} bytes",
                                       address_in_messages(address), redirect_body_limit)});
            if (code != CURLE_OK) return std::unexpected(HttpsFailure{false, session_->error_of(code)});
            char* target = nullptr;
            curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &target);
            if (target != nullptr) {
                if (redirects == most_redirects)
                    return std::unexpected(
                        HttpsFailure{false, fmt::format("Maximum ({}) redirects followed", most_redirects)});
                if (!is_https(target))
                    return std::unexpected(HttpsFailure{
                        false, fmt::format("the redirect to {} was refused: only HTTPS addresses are followed",
                                           address_in_messages(target))});
                address = target;
                if (visited_urls != nullptr) visited_urls->push_back(address);
                continue;
            }
        }
        if (hop.status != 200) return HttpsResponse{hop.status, {}};
        if (hop.body_over_limit)
            return std::unexpected(HttpsFailure{
                true, fmt::format("the response from {} exceeds the size limit of {} bytes", address_in_messages(address),
                                  body_limit)});
        if (code != CURLE_OK) return std::unexpected(HttpsFailure{true, session_->error_of(code)});
        return HttpsResponse{200, std::move(hop.body)};
    }
}

}  // namespace zelk
