// For tests: the public JSONTestSuite documents of the shared test data
// (ZELK_SHARED_TESTDATA), each with what a parser must do with it.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace zelk::testing {

enum class JsonSuiteVerdict { MustParse, MustFail, Either };  // y_, n_, i_

struct JsonSuiteDocument {
    std::filesystem::path file;
    JsonSuiteVerdict verdict;
};

inline std::filesystem::path json_test_suite_folder() {
    return std::filesystem::path(ZELK_SHARED_TESTDATA) / "JSONTestSuite" / "test_parsing";
}

// In name order; empty when the shared test data is not there.
inline std::vector<JsonSuiteDocument> json_test_suite() {
    std::vector<JsonSuiteDocument> documents;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(json_test_suite_folder(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("y_")) documents.push_back({entry.path(), JsonSuiteVerdict::MustParse});
        else if (name.starts_with("n_")) documents.push_back({entry.path(), JsonSuiteVerdict::MustFail});
        else if (name.starts_with("i_")) documents.push_back({entry.path(), JsonSuiteVerdict::Either});
    }
    std::sort(documents.begin(), documents.end(),
              [](const auto& a, const auto& b) { return a.file.filename() < b.file.filename(); });
    return documents;
}

}  // namespace zelk::testing
