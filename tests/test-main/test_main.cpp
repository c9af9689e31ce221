// Every test program starts here. Outside continuous integration a test
// that cannot run where it is (no public test data, no release site, no
// network namespace) skips and says why. Under CI (CI=true) the same skip
// fails the test: a green run there must have run everything it lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool under_continuous_integration() {
    const char* value = std::getenv("CI");
    return value != nullptr && std::string_view(value) == "true";
}

// Failures may be raised at the end of a test (not while its results come
// in): the test still counts as the current one then.
class SkipsFail : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override {
        const ::testing::TestResult& result = *test.result();
        if (!result.Skipped()) return;
        std::string reasons;
        for (int i = 0; i < result.total_part_count(); ++i) {
            const ::testing::TestPartResult& part = result.GetTestPartResult(i);
            if (part.skipped()) reasons += std::string(reasons.empty() ? "" : "; ") + part.message();
        }
        ADD_FAILURE() << "skipped under CI=true, where every test must run: " << reasons;
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Appended after the default printer, so it hears of a test's end first
    // and the printer reports the test as failed.
    if (under_continuous_integration()) ::testing::UnitTest::GetInstance()->listeners().Append(new SkipsFail);
    return RUN_ALL_TESTS();
}
