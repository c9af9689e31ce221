#include "main/files/json_document.h"

#include "zelk/testing/temporary_folder.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

using testing::TemporaryFolder;
using testing::write_file;

TEST(ReadJsonFile, ReadsADocumentWithAByteOrderMark) {
    TemporaryFolder folder;
    write_file(folder.path() / L"a.json", "\xEF\xBB\xBF{\"InstalledVersions\": {\"larpcity\": \"1.2\"}}\r\n");
    auto document = read_json_file(folder.path() / L"a.json");
    ASSERT_TRUE(document.has_value()) << document.error();
    EXPECT_EQ((*document)["InstalledVersions"]["larpcity"], "1.2");
}

TEST(ReadJsonFile, TakesAFileOfExactlyTheLimitAndRefusesOneByteMore) {
    TemporaryFolder folder;
    std::string document = "{}";
    document.resize(1'048'576, ' ');
    write_file(folder.path() / L"exact.json", document);
    document.push_back(' ');
    write_file(folder.path() / L"over.json", document);

    EXPECT_TRUE(read_json_file(folder.path() / L"exact.json").has_value());
    auto over = read_json_file(folder.path() / L"over.json");
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), "file exceeds size limit");
}

TEST(ReadJsonFile, GivesTheSystemsTextForAMissingFile) {
    TemporaryFolder folder;
    auto missing = read_json_file(folder.path() / L"none.json");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "File not found.");
}

}  // namespace
}  // namespace zelk
