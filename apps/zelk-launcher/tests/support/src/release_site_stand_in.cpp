#include "zelk/testing/release_site_stand_in.h"

#include "zelk/platform/windows_text.h"
#include "zelk/testing/build_layout.h"
#include "zelk/testing/system_sha256.h"
#include "zelk/testing/temporary_folder.h"
#include "zelk/text/utf.h"

#include <nlohmann/json.hpp>

#include <windows.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace zelk::testing {

std::string scenario_test_name(std::string scenario) {
    std::erase(scenario, '-');
    return scenario;
}

std::string verified_state_text(std::uint32_t build, const std::string& module) {
    return "{\"build\":" + std::to_string(build) + ",\"sha256\":\"" + system_sha256_hex(module) + "\"}";
}

void ReleaseSiteTest::SetUp() {
    state_ = tests_folder() / L"release-site";
    // Checked before the ready file, so a machine that cannot run the site skips the test instead
    // of failing it.
    if (std::filesystem::exists(state_ / L"skip.txt")) GTEST_SKIP() << read_file(state_ / L"skip.txt");
    ASSERT_TRUE(std::filesystem::exists(state_ / L"ready"))
        << "the release site stand-in is not running (the ctest fixture release_site starts it)";
    test_root_ = read_file(state_ / L"root-ca.pem");
    // Trimmed because the key goes into an environment variable, where a line end from the file
    // would become part of it.
    release_key_ = text::trim_unicode_white_space(read_file(state_ / L"release-key.txt"));
}

std::string ReleaseSiteTest::account_for(const std::string& scenario) {
    static std::atomic<int> counter{0};
    // The process id separates test programs running at once, the tick count a later process given
    // the same id, and the counter calls within one tick, as in "published.4120-98765-0".
    return scenario + "." + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount64()) + "-" +
           std::to_string(counter++);
}

ReleaseClientSettings ReleaseSiteTest::settings_for(const std::string& account,
                                                    std::chrono::milliseconds request_time_limit) {
    return {.site = {.origin = "https://localhost", .repository_path = "/" + account + "/zelk"},
            .trusted_roots_pem = test_root_,
            .request_time_limit = request_time_limit};
}

std::string ReleaseSiteTest::download_base(const std::string& account) const {
    return release_download_base({.origin = "https://localhost", .repository_path = "/" + account + "/zelk"});
}

std::map<std::wstring, std::optional<std::wstring>> ReleaseSiteTest::test_build_environment(
    const std::string& account) const {
    return {{L"ZELK_TEST_RELEASE_ACCOUNT", platform::wide_from_utf8(account)},
            {L"ZELK_TEST_ROOT_CA_FILE", (state_ / L"root-ca.pem").native()},
            {L"ZELK_TEST_RELEASE_KEY", platform::wide_from_utf8(release_key_)}};
}

std::string ReleaseSiteTest::served(const std::string& scenario, const std::string& file) const {
    return read_file(state_ / L"scenarios" / scenario / file);
}

std::vector<LoggedRequest> ReleaseSiteTest::requests(const std::string& account) const {
    std::vector<LoggedRequest> found;
    // An account without a log gives an empty list, as the first getline fails.
    std::ifstream log(state_ / L"logs" / (account + ".jsonl"));
    for (std::string line; std::getline(log, line);) {
        const auto entry = nlohmann::json::parse(line);
        LoggedRequest request{.connection = entry.at("connection"),
                              .host = entry.at("host").is_string() ? entry.at("host").get<std::string>() : "",
                              .path = entry.at("path"),
                              .query = entry.at("query")};
        for (const auto& header : entry.at("headers")) request.headers.emplace_back(header.at(0), header.at(1));
        found.push_back(std::move(request));
    }
    return found;
}

bool ReleaseSiteTest::wait_until_held(const std::string& account, std::chrono::milliseconds limit) const {
    const auto waiting = state_ / L"holds" / (account + ".waiting");
    const auto until = std::chrono::steady_clock::now() + limit;
    // The file is looked for before the time, so even a limit of zero checks once.
    while (!std::filesystem::exists(waiting)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void ReleaseSiteTest::let_go(const std::string& account) const {
    write_file(state_ / L"holds" / (account + ".go"), "go\n");
}

}  // namespace zelk::testing
