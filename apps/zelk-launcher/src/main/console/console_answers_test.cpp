#include "main/console/console_answers.h"

#include <gtest/gtest.h>

#include <limits>

namespace zelk {
namespace {

struct NumberCase {
    const char* answer;
    std::optional<std::uint64_t> number;
};

class ListNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ListNumber, TakesOnlyPlainDecimalNumbers) {
    EXPECT_EQ(list_number_in(GetParam().answer), GetParam().number) << '"' << GetParam().answer << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ListNumber,
    ::testing::Values(NumberCase{"2", 2}, NumberCase{"  +2 \t", 2}, NumberCase{"02", 2}, NumberCase{"0", 0},
                      NumberCase{"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
                      NumberCase{"18446744073709551616", std::nullopt}, NumberCase{"99999999999999999999", std::nullopt},
                      NumberCase{"", std::nullopt}, NumberCase{"   ", std::nullopt}, NumberCase{"+", std::nullopt},
                      NumberCase{"-1", std::nullopt}, NumberCase{"++1", std::nullopt}, NumberCase{"two", std::nullopt},
                      NumberCase{"1 2", std::nullopt}, NumberCase{"1.0", std::nullopt},
                      NumberCase{"\xD9\xA3", std::nullopt}));  // an Arabic-Indic digit three

struct PathTextCase {
    const char* answer;
    const char* path;
};

class PathText : public ::testing::TestWithParam<PathTextCase> {};

TEST_P(PathText, DropsWhiteSpaceThenQuotes) { EXPECT_EQ(path_text_in(GetParam().answer), GetParam().path); }

INSTANTIATE_TEST_SUITE_P(Answers, PathText,
                         ::testing::Values(PathTextCase{"\"C:\\Games\\larp.exe\"", "C:\\Games\\larp.exe"},
                                           PathTextCase{"  \"C:\\My Games\\larp.exe\"\r", "C:\\My Games\\larp.exe"},
                                           PathTextCase{"\"\"C:\\x\"", "C:\\x"},
                                           PathTextCase{"\" C:\\x \"", " C:\\x "},
                                           PathTextCase{"C:\\a\"b", "C:\\a\"b"}, PathTextCase{"", ""}));

}  // namespace
}  // namespace zelk
