#include "zelk/platform/file_kind.h"

#include "zelk/testing/temporary_folder.h"

#include <gtest/gtest.h>

namespace zelk::platform {
namespace {

using testing::TemporaryFolder;

TEST(FileKind, TellsFilesFoldersAndNothing) {
    TemporaryFolder folder;
    testing::write_file(folder.path() / L"a.exe", "MZ");
    std::filesystem::create_directories(folder.path() / L"sub");

    EXPECT_EQ(file_kind(folder.path() / L"a.exe"), FileKind::RegularFile);
    EXPECT_EQ(file_kind(folder.path() / L"A.EXE"), FileKind::RegularFile);
    EXPECT_EQ(file_kind(folder.path() / L"sub"), FileKind::Folder);
    EXPECT_EQ(file_kind(folder.path() / L"missing"), FileKind::Absent);
    EXPECT_EQ(file_kind(folder.path() / L"a.exe\\below"), FileKind::Absent);
    EXPECT_EQ(file_kind(L""), FileKind::Absent);
    EXPECT_TRUE(is_existing_regular_file(folder.path() / L"a.exe"));
    EXPECT_FALSE(is_existing_regular_file(folder.path() / L"sub"));
    EXPECT_TRUE(is_existing_folder(folder.path()));
}

TEST(FileKind, NulInsideThePathIsNothing) {
    TemporaryFolder folder;
    testing::write_file(folder.path() / L"a.exe", "MZ");
    // The system would stop reading at the NUL and answer for a.exe.
    const std::wstring cut = (folder.path() / L"a.exe").native() + std::wstring(1, L'\0') + L"x";
    EXPECT_EQ(file_kind(cut), FileKind::Absent);
}

}  // namespace
}  // namespace zelk::platform
