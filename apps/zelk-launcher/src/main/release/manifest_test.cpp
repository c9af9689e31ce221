/*
 * Pins down what read_manifest accepts and the exact wording of what it refuses, as two tables
 * that each drive one parameterized test. An accepted document is compared as a whole Manifest, a
 * refused one by its complete message, line and column included. Rewording an error in the reader
 * or moving the position it reports therefore fails here, and the table has to change with it.
 */
#include "main/release/manifest.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

// The name becomes part of the test's name, so within a table it must be unique and hold only
// letters, digits and underscores.
struct AcceptedCase {
    std::string name;
    std::string json;
    Manifest manifest;
};

class ManifestAccepted : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(ManifestAccepted, ReadsBuildAndDigest) {
    const auto manifest = read_manifest(GetParam().json);
    // Stops the test on an error, because dereferencing a std::expected that holds no value is
    // undefined.
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    EXPECT_EQ(*manifest, GetParam().manifest);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, ManifestAccepted,
    ::testing::Values(
        AcceptedCase{"Object", R"({"build":7,"sha256":"ab"})", {7, "ab"}},
        AcceptedCase{"KeysInAnyOrder", R"({"sha256":"ab","build":7})", {7, "ab"}},
        AcceptedCase{"OtherKeysIgnored",
                     R"({"notes":{"build":"x","sha256":[1,{"a":1,"a":2}]},"build":7,"channel":null,"sha256":"ab"})",
                     {7, "ab"}},
        AcceptedCase{"ArrayForm", R"([7,"ab"])", {7, "ab"}},
        AcceptedCase{"WhiteSpaceAround", " \t\r\n{ \"build\" : 7 , \"sha256\" : \"ab\" }\r\n\n", {7, "ab"}},
        AcceptedCase{"BuildZero", R"({"build":0,"sha256":""})", {0, ""}},
        AcceptedCase{"LargestBuild", R"({"build":4294967295,"sha256":"ab"})", {4294967295u, "ab"}},
        AcceptedCase{"EscapedDigest", R"({"build":1,"sha256":"\u0061b"})", {1, "ab"}}),
    [](const auto& param_info) { return param_info.param.name; });

struct RejectedCase {
    std::string name;
    std::string json;
    std::string error;
};

class ManifestRejected : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(ManifestRejected, SaysWhatIsWrongAndWhere) {
    // The std::string converts to a view with its full length, so a case with a NUL inside reaches
    // the reader whole.
    const auto manifest = read_manifest(GetParam().json);
    ASSERT_FALSE(manifest.has_value());
    EXPECT_EQ(manifest.error(), GetParam().error);
}

// A column is that of the last character read when the problem shows. In BuildNegative the number
// -1 fills columns 10 and 11, so 11 is reported; a missing key or element shows only at the
// closing bracket, a third array element at that element. NestingTooDeepInAnIgnoredKey has 9
// characters before its brackets and the object is level 1 itself, so the 128th bracket, at column
// 137, opens level 129. NulAfterTheDocument passes its length, 27, because a string built from the
// bare literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Documents, ManifestRejected,
    ::testing::Values(
        RejectedCase{"BuildTooLarge", R"({"build":4294967296,"sha256":"ab"})",
                     "\"build\" must be a whole number from 0 to 4294967295, found 4294967296 at line 1 column 19"},
        RejectedCase{"BuildNegative", R"({"build":-1,"sha256":"ab"})",
                     "\"build\" must be a whole number from 0 to 4294967295, found -1 at line 1 column 11"},
        RejectedCase{"BuildFractional", R"({"build":1.5,"sha256":"ab"})",
                     "\"build\" must be a whole number from 0 to 4294967295, found 1.5 at line 1 column 12"},
        RejectedCase{"BuildWithExponent", R"({"build":1e3,"sha256":"ab"})",
                     "\"build\" must be a whole number from 0 to 4294967295, found 1e3 at line 1 column 12"},
        RejectedCase{"BuildAsString", R"({"build":"7","sha256":"ab"})",
                     "\"build\" must be a whole number from 0 to 4294967295, found a string at line 1 column 12"},
        RejectedCase{"DigestNotAString", R"({"build":7,"sha256":12})",
                     "\"sha256\" must be a string, found 12 at line 1 column 22"},
        RejectedCase{"MissingDigest", R"({"build":7})", "missing key \"sha256\" at line 1 column 11"},
        RejectedCase{"MissingBuild", R"({"sha256":"ab"})", "missing key \"build\" at line 1 column 15"},
        RejectedCase{"KeyTwice", R"({"build":7,"build":8,"sha256":"ab"})",
                     "duplicate key \"build\" at line 1 column 18"},
        RejectedCase{"OtherKeyTwice", R"({"a":1,"build":7,"a":2,"sha256":"ab"})",
                     "duplicate key \"a\" at line 1 column 20"},
        RejectedCase{"ArrayOfOne", "[7]",
                     "the array form of the manifest holds exactly two elements, build and sha256 at line 1 column 3"},
        RejectedCase{"ArrayOfThree", R"([7,"ab",1])",
                     "the array form of the manifest holds exactly two elements, build and sha256 at line 1 column 9"},
        RejectedCase{"ArrayInOtherOrder", R"(["ab",7])",
                     "\"build\" must be a whole number from 0 to 4294967295, found a string at line 1 column 5"},
        RejectedCase{"NotAnObject", "7",
                     "the manifest must be an object with \"build\" and \"sha256\", or the array [build, sha256], "
                     "found 7 at line 1 column 1"},
        RejectedCase{"PositionOnALaterLine", "{\n  \"build\": -1,\n  \"sha256\": \"ab\"\n}",
                     "\"build\" must be a whole number from 0 to 4294967295, found -1 at line 2 column 13"},
        RejectedCase{"TextAfterTheDocument", R"({"build":7,"sha256":"ab"} x)",
                     "syntax error while parsing value - invalid literal; last read: '\"ab\"} x'; expected end of "
                     "input at line 1 column 27"},
        RejectedCase{"FormFeedAfterTheDocument", "{\"build\":7,\"sha256\":\"ab\"}\f",
                     "syntax error while parsing value - invalid literal; last read: '\"ab\"}<U+000C>'; expected end "
                     "of input at line 1 column 26"},
        // Only white space may stand around update.json; the launcher's own
        // files alone may start with a byte-order mark.
        RejectedCase{"ByteOrderMark", "\xEF\xBB\xBF{\"build\":7,\"sha256\":\"ab\"}", "invalid literal at line 1 column 1"},
        RejectedCase{"NulAfterTheDocument", std::string("{\"build\":7,\"sha256\":\"ab\"}\0x", 27),
                     "unexpected NUL character after the JSON value at line 1 column 26"},
        RejectedCase{"NestingTooDeepInAnIgnoredKey",
                     "{\"notes\":" + std::string(128, '[') + std::string(128, ']') + ",\"build\":7,\"sha256\":\"ab\"}",
                     "nesting deeper than 128 levels at line 1 column 137"},
        RejectedCase{"Truncated", R"({"build":7,)",
                     "syntax error while parsing object key - unexpected end of input; expected string literal at "
                     "line 1 column 12"},
        RejectedCase{"Empty", "",
                     "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at "
                     "line 1 column 1"}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace zelk
