// The release site stand-in (tests/stand-ins/release-site) as the tests see
// it: its state folder, the settings that reach it, and its request log.
#pragma once

#include "main/release/release_client.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelk::testing {

struct LoggedRequest {
    int connection = 0;
    std::string host;
    std::string path;
    std::string query;
    std::vector<std::pair<std::string, std::string>> headers;
};

// A test name for a scenario: "dll-over-limit" -> "dlloverlimit".
std::string scenario_test_name(std::string scenario);

// The state file (.zelk-launcher-state.json) the launcher writes beside a
// module it verified as `build`.
std::string verified_state_text(std::uint32_t build, const std::string& module);

// Skips the test (with the stand-in's reason) where the site cannot run.
class ReleaseSiteTest : public ::testing::Test {
protected:
    void SetUp() override;

    // An account of this test's own that plays `scenario` on the site.
    std::string account_for(const std::string& scenario);
    // The client settings that reach the stand-in as `account`'s site and
    // trust its test root only. The time limit is as generous as the
    // product's, so that no answer comes too late on a busy machine; tests
    // of the limit itself pass a short one.
    ReleaseClientSettings settings_for(const std::string& account,
                                       std::chrono::milliseconds request_time_limit = std::chrono::seconds(30));
    std::string download_base(const std::string& account) const;
    // The variables that make the test build of the launcher
    // (tests/stand-ins/test-launcher) install from `account`'s site.
    std::map<std::wstring, std::optional<std::wstring>> test_build_environment(const std::string& account) const;
    // What the scenario serves as `file`.
    std::string served(const std::string& scenario, const std::string& file) const;
    // Every request the site saw for `account`, in order.
    std::vector<LoggedRequest> requests(const std::string& account) const;
    // For scenarios that hold zelk.dll back: whether the site is holding it
    // for `account` now (waiting up to `limit` for that), and letting it go.
    bool wait_until_held(const std::string& account, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    void let_go(const std::string& account) const;

    std::filesystem::path state_;
    std::string test_root_;
    std::string release_key_;
};

}  // namespace zelk::testing
