#include "runners/profile_format.h"

#include "main/files/json_document.h"
#include "zelk/testing/json_test_suite.h"
#include "zelk/text/path_text.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <regex>

namespace zelk {
namespace {

std::filesystem::path path(std::string_view utf8) { return text::path_from_utf8(utf8); }

Profile every_setting() {
    Profile profile;
    profile.larp = path("C:\\Runners\\LarpCity\\larp.exe");
    profile.game = path("D:\\Games\\\"Scarlett\"\\game_scarlett_master.exe");
    profile.local_app_data = path("C:\\Users\\Zo\xC3\xAB\\AppData\\Local");
    profile.mods = path("mods");
    profile.data = path("\\\\server\\share\\data");
    profile.cache = path("C:/cache\ttab");
    profile.shader_replace = path("C:\\shaders\\\xE6\x97\xA5\xE6\x9C\xAC");
    profile.skip_pipeline_replay = false;
    return profile;
}

struct ReadCase {
    const char* name;
    std::string text;
    Profile expected;
};

class ParseProfileReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ParseProfileReads, GivesTheSettings) {
    auto profile = parse_profile(GetParam().text);
    ASSERT_TRUE(profile.has_value()) << profile.error();
    EXPECT_EQ(*profile, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseProfileReads,
    ::testing::Values(
        ReadCase{"ByteOrderMarkThenOneSetting", "\xEF\xBB\xBF{\"larp\": \"C:\\\\Runners\\\\LarpCity\\\\larp.exe\"}",
                 Profile{.larp = path("C:\\Runners\\LarpCity\\larp.exe")}},
        ReadCase{"NullAndUnknownKeys", R"({"larp": null, "extra": [1, {"larp": 2, "larp": 3}], "Game": 5})", Profile{}},
        ReadCase{"RepeatedUnknownKey", R"({"note": 1, "note": "again"})", Profile{}},
        ReadCase{"EmptyObject", "{}\r\n", Profile{}},
        ReadCase{"RelativePathKept", R"({"mods": "mods", "skip_pipeline_replay": true})",
                 Profile{.mods = path("mods"), .skip_pipeline_replay = true}},
        ReadCase{"ArrayOfEight", R"(["C:\\larp.exe", null, null, null, null, null, "C:\\s", true])",
                 Profile{.larp = path("C:\\larp.exe"), .shader_replace = path("C:\\s"), .skip_pipeline_replay = true}},
        ReadCase{"EveryKey",
                 R"({"skip_pipeline_replay": false, "shader_replace": "C:\\shaders\\日本", "cache": "C:/cache\ttab",
                     "data": "\\\\server\\share\\data", "mods": "mods", "local_app_data": "C:\\Users\\Zoë\\AppData\\Local",
                     "game": "D:\\Games\\\"Scarlett\"\\game_scarlett_master.exe",
                     "larp": "C:\\Runners\\LarpCity\\larp.exe"})",
                 every_setting()}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct RefusedCase {
    const char* name;
    std::string text;
    std::string message;
};

class ParseProfileRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ParseProfileRefuses, SaysWhatAndWhere) {
    auto profile = parse_profile(GetParam().text);
    ASSERT_FALSE(profile.has_value());
    EXPECT_EQ(profile.error(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseProfileRefuses,
    ::testing::Values(
        RefusedCase{"KeyTwice", R"({"larp": "a", "larp": "b"})", "duplicate field `larp` at line 1 column 20"},
        RefusedCase{"KeyTwiceBothNull", "{\"game\": null,\n \"game\": null}", "duplicate field `game` at line 2 column 7"},
        RefusedCase{"NumberForAPath", R"({"larp": 5})",
                    "invalid type for `larp`: expected a string or null, found a number at line 1 column 10"},
        RefusedCase{"ArrayForAPath", R"({"game": ["a"]})",
                    "invalid type for `game`: expected a string or null, found an array at line 1 column 10"},
        RefusedCase{"ObjectForAPath", R"({"mods": {}})",
                    "invalid type for `mods`: expected a string or null, found an object at line 1 column 10"},
        RefusedCase{"BooleanForAPath", R"({"cache": true})",
                    "invalid type for `cache`: expected a string or null, found a boolean at line 1 column 14"},
        RefusedCase{"StringForTheTruthValue", R"({"skip_pipeline_replay": "yes"})",
                    "invalid type for `skip_pipeline_replay`: expected true, false or null, found a string at line 1 "
                    "column 30"},
        RefusedCase{"NumberForTheTruthValue", R"({"skip_pipeline_replay": 1})",
                    "invalid type for `skip_pipeline_replay`: expected true, false or null, found a number at line 1 "
                    "column 26"},
        RefusedCase{"NulInAPath", R"({"larp": "C:\\larp.exe\u0000.txt"})",
                    "invalid value for `larp`: a path cannot contain the character U+0000 at line 1 column 33"},
        RefusedCase{"EmptyArray", "[]", "invalid length 0, expected an array of eight values at line 1 column 2"},
        RefusedCase{"ArrayOfSeven", "[null, null, null, null, null, null, null]",
                    "invalid length 7, expected an array of eight values at line 1 column 42"},
        RefusedCase{"ArrayOfNine", "[null, null, null, null, null, null, null, null, [1]]",
                    "invalid length 9, expected an array of eight values at line 1 column 53"},
        RefusedCase{"WrongTypeInArray", "[null, 2, null, null, null, null, null, null]",
                    "invalid type for `game`: expected a string or null, found a number at line 1 column 8"},
        RefusedCase{"AString", R"("C:\\larp.exe")", "expected a profile object, found a string at line 1 column 14"},
        RefusedCase{"Null", "null", "expected a profile object, found null at line 1 column 4"},
        RefusedCase{"SyntaxAfterTheObject", R"({"larp": "a"} x)", "invalid literal at line 1 column 15"},
        RefusedCase{"NotJson", "larp=C:\\larp.exe", "invalid literal at line 1 column 1"},
        RefusedCase{"Empty", "", "unexpected end of input, expected a value at line 1 column 1"},
        RefusedCase{"DeepUnknownValue", "{\"x\": " + std::string(200, '[') + std::string(200, ']') + "}",
                    "nesting deeper than 128 levels at line 1 column 134"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ProfileText, WritesTenLinesWithNullForAbsentSettings) {
    auto text = profile_text(Profile{.game = path("C:\\Games\\game_scarlett_master.exe")});
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(*text,
              "{\n"
              "  \"larp\": null,\n"
              "  \"game\": \"C:\\\\Games\\\\game_scarlett_master.exe\",\n"
              "  \"local_app_data\": null,\n"
              "  \"mods\": null,\n"
              "  \"data\": null,\n"
              "  \"cache\": null,\n"
              "  \"shader_replace\": null,\n"
              "  \"skip_pipeline_replay\": null\n"
              "}");
}

TEST(ProfileText, WritesTheTruthValue) {
    for (bool skip : {true, false}) {
        auto text = profile_text(Profile{.skip_pipeline_replay = skip});
        ASSERT_TRUE(text.has_value());
        EXPECT_TRUE(text->ends_with(fmt::format("  \"skip_pipeline_replay\": {}\n}}", skip))) << *text;
    }
}

TEST(ProfileText, ReadsBackAsTheSameProfile) {
    for (const Profile& profile : {Profile{}, every_setting(), Profile{.data = path("")}}) {
        auto text = profile_text(profile);
        ASSERT_TRUE(text.has_value()) << text.error();
        auto back = parse_profile(*text);
        ASSERT_TRUE(back.has_value()) << back.error() << "\n" << *text;
        EXPECT_EQ(*back, profile) << *text;
    }
}

TEST(ProfileText, RefusesAPathThatIsNotUnicode) {
#ifdef _WIN32
    const std::filesystem::path broken(std::wstring{L'C', L':', L'\\', wchar_t(0xD800), L'x'});
#else
    const std::filesystem::path broken("C:\\\xFF" "x");
#endif
    for (auto setting : {&Profile::larp, &Profile::shader_replace}) {
        Profile profile;
        profile.*setting = broken;
        auto text = profile_text(profile);
        ASSERT_FALSE(text.has_value());
        EXPECT_EQ(text.error(), "path contains invalid UTF-8 characters");
    }
}

bool is_placed_error(const std::string& message) {
    static const std::regex placed(".+ at line [1-9][0-9]* column [1-9][0-9]*");
    return std::regex_match(message, placed);
}

// Broken copies of a real profile: bytes changed, dropped, doubled, cut.
// Each ends in a profile or in an error that says where; the sanitizers of
// the native build watch for anything worse.
TEST(ParseProfile, EndsEveryDamagedTextInAProfileOrAPlacedError) {
    const std::string original = *profile_text(every_setting());
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 20'000; ++round) {
        std::string text = original;
        const int changes = 1 + round % 4;
        for (int change = 0; change < changes && !text.empty(); ++change) {
            const std::size_t at = random() % text.size();
            switch (random() % 4) {
                case 0: text[at] = static_cast<char>(byte(random)); break;
                case 1: text.erase(at, 1 + random() % 8); break;
                case 2: text.insert(at, text.substr(at, 1 + random() % 16)); break;
                default: text.resize(at); break;
            }
        }
        SCOPED_TRACE(text);
        auto profile = parse_profile(text);
        if (!profile) {
            ASSERT_TRUE(is_placed_error(profile.error())) << profile.error();
        }
        auto document = parse_json_document(text);
        if (!document) {
            ASSERT_TRUE(is_placed_error(document.error())) << document.error();
        }
        // Whatever the profile reader took must also be JSON.
        ASSERT_TRUE(!profile || document.has_value());
    }
}

TEST(ParseProfile, RefusesEveryInvalidDocumentOfThePublicSuite) {
    const auto documents = testing::json_test_suite();
    if (documents.empty()) GTEST_SKIP() << "no JSONTestSuite under " << testing::json_test_suite_folder().string();
    for (const auto& [file, verdict] : documents) {
        SCOPED_TRACE(file.filename().string());
        std::ifstream in(file, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        auto profile = parse_profile(text);
        if (verdict == testing::JsonSuiteVerdict::MustFail) {
            EXPECT_FALSE(profile.has_value());
        }
        if (!profile) {
            EXPECT_TRUE(is_placed_error(profile.error())) << profile.error();
        }
    }
}

}  // namespace
}  // namespace zelk
