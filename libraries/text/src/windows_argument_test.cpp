/*
 * Runs quote_windows_argument over pairs of an argument and its expected quoted form.
 */
#include "zelk/text/windows_argument.h"

#include <gtest/gtest.h>

namespace zelk::text {
namespace {

struct QuotingCase {
    std::u16string argument;
    std::u16string quoted;
};

class QuoteWindowsArgument : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(QuoteWindowsArgument, QuotesOnlyWhenNeeded) {
    EXPECT_TRUE(quote_windows_argument(GetParam().argument) == GetParam().quoted);
}

// Backslashes change only before a quote. In a\"b the one before the inner quote becomes 1 * 2 + 1
// = 3, and the one that ends "D:\My Games\" is doubled so that it does not escape the closing
// quote. The empty argument needs a pair of quotes to exist at all.
INSTANTIATE_TEST_SUITE_P(Cases, QuoteWindowsArgument,
                         ::testing::Values(QuotingCase{u"run", u"run"},
                                           QuotingCase{u"D:\\G\\game_scarlett_master.exe", u"D:\\G\\game_scarlett_master.exe"},
                                           QuotingCase{u"", u"\"\""},
                                           QuotingCase{u"D:\\My Games\\g.exe", u"\"D:\\My Games\\g.exe\""},
                                           QuotingCase{u"D:\\My Games\\", u"\"D:\\My Games\\\\\""},
                                           QuotingCase{u"say \"hi\"", u"\"say \\\"hi\\\"\""},
                                           QuotingCase{u"a\\\"b", u"\"a\\\\\\\"b\""},
                                           QuotingCase{u"tab\there", u"\"tab\there\""}));

}  // namespace
}  // namespace zelk::text
