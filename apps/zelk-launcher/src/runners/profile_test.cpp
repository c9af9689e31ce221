#include "runners/profile.h"

#include "zelk/platform/windows_text.h"
#include "zelk/testing/json_test_suite.h"
#include "zelk/testing/temporary_folder.h"
#include "zelk/text/path_text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

namespace zelk {
namespace {

using testing::TemporaryFolder;
using testing::read_file;
using testing::write_file;

std::string named(const std::filesystem::path& file, std::string_view reason) {
    return text::utf8_of_path(file) + ": " + std::string(reason);
}

std::vector<std::filesystem::path> folder_entries(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) entries.push_back(entry.path());
    return entries;
}

TEST(ReadProfile, ReadsAFileThatStartsWithAByteOrderMark) {
    TemporaryFolder folder;
    const auto file = folder.path() / L"profile.json";
    write_file(file, "\xEF\xBB\xBF{\"larp\": \"C:\\\\Runners\\\\larp.exe\"}");
    auto profile = read_profile(file);
    ASSERT_TRUE(profile.has_value()) << profile.error();
    EXPECT_EQ(*profile, Profile{.larp = std::filesystem::path(L"C:\\Runners\\larp.exe")});
}

TEST(ReadProfile, NamesTheFileInEveryFailure) {
    TemporaryFolder folder;
    const auto missing = folder.path() / L"missing.json";
    const auto duplicate = folder.path() / L"dup\u00e9.json";
    const auto over = folder.path() / L"over.json";
    write_file(duplicate, "{\n  \"larp\": null,\n  \"larp\": null\n}");
    write_file(over, std::string(1'048'577, ' '));

    auto read = read_profile(missing);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), named(missing, "File not found."));

    read = read_profile(duplicate);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), named(duplicate, "duplicate field `larp` at line 3 column 8"));

    read = read_profile(over);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), named(over, "file exceeds size limit"));

    read = read_profile(folder.path());
    ASSERT_FALSE(read.has_value());
    EXPECT_TRUE(read.error().starts_with(named(folder.path(), ""))) << read.error();
}

TEST(ReadProfile, TakesAFileOfExactlyTheSizeLimit) {
    TemporaryFolder folder;
    const auto file = folder.path() / L"padded.json";
    std::string text = "{\"skip_pipeline_replay\": true}";
    text.resize(1'048'576, '\n');
    write_file(file, text);
    auto profile = read_profile(file);
    ASSERT_TRUE(profile.has_value()) << profile.error();
    EXPECT_EQ(profile->skip_pipeline_replay, true);
}

// y_ documents are JSON but mostly no profile; what matters is that every
// document ends in a profile or in a message naming the file, and that no
// n_ document is taken.
TEST(ReadProfile, EndsEveryPublicSuiteDocumentInAProfileOrANamedError) {
    const auto documents = testing::json_test_suite();
    if (documents.empty()) GTEST_SKIP() << "no JSONTestSuite under " << testing::json_test_suite_folder().string();
    for (const auto& [file, verdict] : documents) {
        SCOPED_TRACE(file.filename().string());
        auto profile = read_profile(file);
        if (verdict == testing::JsonSuiteVerdict::MustFail) {
            EXPECT_FALSE(profile.has_value());
        }
        if (!profile) {
            EXPECT_TRUE(profile.error().starts_with(named(file, ""))) << profile.error();
        }
    }
}

TEST(WriteProfile, CreatesTheFoldersAndWritesTheTenLineForm) {
    TemporaryFolder folder;
    const auto file = folder.path() / L"Local" / L"ZelkLauncher" / L"settings.json";
    const Profile profile{.game = std::filesystem::path(L"C:\\Games\\game_scarlett_master.exe")};
    ASSERT_TRUE(write_profile(profile, file));
    const std::string written = read_file(file);
    EXPECT_EQ(written,
              "{\n  \"larp\": null,\n  \"game\": \"C:\\\\Games\\\\game_scarlett_master.exe\",\n"
              "  \"local_app_data\": null,\n  \"mods\": null,\n  \"data\": null,\n  \"cache\": null,\n"
              "  \"shader_replace\": null,\n  \"skip_pipeline_replay\": null\n}");
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 9);
    EXPECT_TRUE(written.ends_with("\n}"));
    EXPECT_EQ(folder_entries(file.parent_path()), std::vector<std::filesystem::path>{file});
}

TEST(WriteProfile, ReplacesTheFileAndReadsBackTheSame) {
    TemporaryFolder folder;
    const auto file = folder.path() / L"settings.json";
    write_file(file, "{\"larp\": \"C:\\\\old.exe\"}");
    const Profile profile{.larp = std::filesystem::path(L"C:\\Users\\Zo\u00eb\\\u65e5\u672c\\larp.exe"),
                          .mods = std::filesystem::path(L"relative\\mods"),
                          .shader_replace = std::filesystem::path(L"\\\\server\\share\\shaders"),
                          .skip_pipeline_replay = false};
    ASSERT_TRUE(write_profile(profile, file));
    auto back = read_profile(file);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, profile);
    EXPECT_EQ(folder_entries(folder.path()), std::vector<std::filesystem::path>{file});
}

TEST(WriteProfile, RefusesAPathThatIsNotUnicodeAndWritesNothing) {
    TemporaryFolder folder;
    const auto file = folder.path() / L"new" / L"settings.json";
    const Profile profile{.data = std::filesystem::path(std::wstring{L'C', L':', L'\\', wchar_t(0xDC00)})};
    auto written = write_profile(profile, file);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), "path contains invalid UTF-8 characters");
    EXPECT_TRUE(folder_entries(folder.path()).empty());
}

TEST(WriteProfile, GivesTheSystemsTextWhenTheFolderCannotBeMade) {
    TemporaryFolder folder;
    write_file(folder.path() / L"taken", "a file where the folder should be");
    auto written = write_profile(Profile{}, folder.path() / L"taken" / L"settings.json");
    ASSERT_FALSE(written.has_value());
    EXPECT_FALSE(written.error().empty());
    EXPECT_EQ(read_file(folder.path() / L"taken"), "a file where the folder should be");
}

TEST(WriteProfile, LeavesTheOldFileWhenTheReplaceFails) {
    TemporaryFolder folder;
    const auto file = folder.path() / L"settings.json";
    write_file(file, "{}");
    ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    auto written = write_profile(Profile{.larp = std::filesystem::path(L"C:\\larp.exe")}, file);
    EXPECT_FALSE(written.has_value());
    EXPECT_EQ(read_file(file), "{}");
    EXPECT_EQ(folder_entries(folder.path()), std::vector<std::filesystem::path>{file});
}

}  // namespace
}  // namespace zelk
