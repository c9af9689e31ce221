#include "main/files/json_document.h"

#include "zelk/testing/json_test_suite.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

namespace zelk {
namespace {

using nlohmann::json;

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

struct AcceptedCase {
    const char* name;
    std::string text;
    json expected;
};

class JsonDocumentAccepts : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(JsonDocumentAccepts, GivesTheValue) {
    auto document = parse_json_document(GetParam().text);
    ASSERT_TRUE(document.has_value()) << document.error();
    EXPECT_EQ(*document, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonDocumentAccepts,
    ::testing::Values(
        AcceptedCase{"ByteOrderMarkDropped", "\xEF\xBB\xBF{\"a\": 1}", json{{"a", 1}}},
        AcceptedCase{"WhiteSpaceAround", " \r\n\t[1, 2] \r\n\t ", json::array({1, 2})},
        AcceptedCase{"LastOfARepeatedKeyStays", R"({"a": 1, "a": {"b": [true]}})", json{{"a", {{"b", {true}}}}}},
        AcceptedCase{"NestedMembers", R"({"r": {"x": [null, "é", -1.5, 18446744073709551615]}})",
                     json{{"r", {{"x", {nullptr, "é", -1.5, 18446744073709551615ull}}}}}},
        AcceptedCase{"EscapedNul", R"(["a\u0000b"])", json::array({std::string("a\0b", 3)})},
        AcceptedCase{"NestingAtTheLimit", nested_arrays(128), json::parse(nested_arrays(128))},
        // Other programs' files: what lies past the limit reads as null, the
        // rest of the document still counts.
        AcceptedCase{"NestingOverTheLimitReadsAsNull", nested_arrays(129),
                     json::parse(std::string(128, '[') + "null" + std::string(128, ']'))},
        AcceptedCase{"OnlyTheDeepPartIsLeftOut", "{\"deep\": {\"a\": " + nested_arrays(200) + ", \"b\": 1}, \"c\": [2]}",
                     json{{"deep", {{"a", json::parse(std::string(126, '[') + "null" + std::string(126, ']'))}, {"b", 1}}},
                          {"c", {2}}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct RefusedCase {
    const char* name;
    std::string text;
    std::string message;
};

class JsonDocumentRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(JsonDocumentRefuses, SaysWhatAndWhere) {
    auto document = parse_json_document(GetParam().text);
    ASSERT_FALSE(document.has_value()) << document->dump();
    EXPECT_EQ(document.error(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonDocumentRefuses,
    ::testing::Values(
        RefusedCase{"Empty", "", "unexpected end of input, expected a value at line 1 column 1"},
        RefusedCase{"OnlyAByteOrderMark", "\xEF\xBB\xBF", "unexpected end of input, expected a value at line 1 column 1"},
        RefusedCase{"TwoByteOrderMarks", "\xEF\xBB\xBF\xEF\xBB\xBF{}", "invalid literal at line 1 column 1"},
        RefusedCase{"HalfAByteOrderMark", "\xEF\xBB{}", "invalid literal at line 1 column 1"},
        RefusedCase{"WordAfterTheValue", "{} x", "invalid literal at line 1 column 4"},
        RefusedCase{"BracketAfterTheValue", "{}}", "unexpected '}' after the JSON value at line 1 column 3"},
        RefusedCase{"TrailingCommaInArray", "[1,]", "unexpected ']', expected a value at line 1 column 4"},
        RefusedCase{"MissingComma", "[1 2]", "unexpected number, expected ',' or ']' at line 1 column 4"},
        RefusedCase{"MissingColon", R"({"a" 1})", "unexpected number, expected ':' at line 1 column 6"},
        RefusedCase{"TrailingCommaInObject", R"({"a": 1,})",
                    "unexpected '}', expected a key in double quotes at line 1 column 9"},
        RefusedCase{"UnquotedKey", "{a: 1}", "invalid literal at line 1 column 2"},
        RefusedCase{"UnclosedArray", "[", "unexpected end of input, expected a value at line 1 column 2"},
        RefusedCase{"UnclosedObject", "{", "unexpected end of input, expected a key in double quotes at line 1 column 2"},
        RefusedCase{"BrokenLiteralOnSecondLine", "{\n  \"a\": tru\n}", "invalid literal at line 2 column 11"},
        RefusedCase{"ColumnsCountCharacters", "[\"\xC3\xA9\", x]", "invalid literal at line 1 column 7"},
        RefusedCase{"LineBreakInString", "[\"a\nb\"]",
                    "invalid string: control character U+000A (LF) must be escaped to \\u000A or \\n at line 1 column 4"},
        RefusedCase{"InvalidUtf8InString", "[\"\xFF\"]", "invalid string: ill-formed UTF-8 byte at line 1 column 3"},
        RefusedCase{"LoneSurrogateEscape", R"(["\uDC00"])",
                    "invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF at line 1 column 8"},
        RefusedCase{"MinusWithoutDigits", "[-x]", "invalid number: expected digit after '-' at line 1 column 3"},
        RefusedCase{"NumberOutOfRange", "[1e400]", "number out of range at line 1 column 6"},
        RefusedCase{"Comment", "[1] // note", "invalid literal at line 1 column 5"},
        RefusedCase{"NulAfterTheValue", std::string("123\0", 4),
                    "unexpected NUL character after the JSON value at line 1 column 4"},
        RefusedCase{"NulThenMore", std::string("{} \0 {\"a\"", 9),
                    "unexpected NUL character after the JSON value at line 1 column 4"},
        RefusedCase{"NulForAValue", std::string("[1, \0]", 6), "unexpected NUL character, expected a value at line 1 column 5"},
        RefusedCase{"RawNulInString", std::string("[\"a\0\"]", 6),
                    "invalid string: control character U+0000 (NUL) must be escaped to \\u0000 at line 1 column 4"},
        // Past the limit the text is still read through for its syntax.
        RefusedCase{"BrokenPastTheLimit", std::string(129, '[') + "x" + std::string(129, ']'),
                    "invalid literal at line 1 column 130"},
        RefusedCase{"HundredThousandOpenArrays", std::string(100'000, '['),
                    "unexpected end of input, expected a value at line 1 column 100001"},
        RefusedCase{"DeepObjects", [] {
                        std::string text;
                        for (int level = 0; level < 50'000; ++level) text += "{\"\":";
                        return text;
                    }(),
                    "unexpected end of input, expected a value at line 1 column 200001"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

std::string file_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every document of the public suite: y_ parse, n_ fail with a placed
// message, i_ either way; none crashes or hangs.
TEST(JsonDocument, FollowsThePublicTestSuite) {
    const auto documents = testing::json_test_suite();
    if (documents.empty()) GTEST_SKIP() << "no JSONTestSuite under " << testing::json_test_suite_folder().string();
    const std::regex placed(".* at line [0-9]+ column [0-9]+");
    for (const auto& [file, verdict] : documents) {
        SCOPED_TRACE(file.filename().string());
        auto document = parse_json_document(file_bytes(file));
        if (verdict == testing::JsonSuiteVerdict::MustParse) {
            EXPECT_TRUE(document.has_value()) << document.error();
        }
        if (verdict == testing::JsonSuiteVerdict::MustFail) {
            EXPECT_FALSE(document.has_value());
        }
        if (!document) {
            EXPECT_TRUE(std::regex_match(document.error(), placed)) << document.error();
        }
    }
}

}  // namespace
}  // namespace zelk
