#include "main/files/safe_files.h"

#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/testing/folder_snapshot.h"
#include "zelk/testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <set>
#include <thread>
#include <vector>

namespace zelk {
namespace {

using testing::TemporaryFolder;
using testing::read_file;
using testing::temporary_files_in;
using testing::write_file;

TEST(ReadLimited, AcceptsExactlyTheLimitAndRefusesOneByteMore) {
    TemporaryFolder folder;
    const auto exact = folder.path() / L"exact.json";
    const auto over = folder.path() / L"over.json";
    // The JSON files' limit: 1,048,576 bytes.
    write_file(exact, std::string(1'048'576, 'x'));
    write_file(over, std::string(1'048'577, 'x'));

    auto read = read_limited(exact, 1'048'576);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(read->size(), 1'048'576u);

    auto refused = read_limited(over, 1'048'576);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, FileErrorKind::SizeLimit);
    EXPECT_EQ(refused.error().message, "file exceeds size limit");
}

TEST(ReadLimited, TellsMissingFilesFromOtherFailures) {
    TemporaryFolder folder;
    for (const auto& missing : {folder.path() / L"none.json", folder.path() / L"no-folder" / L"none.json"}) {
        auto read = read_limited(missing, json_file_limit);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().kind, FileErrorKind::NotFound);
        EXPECT_FALSE(read.error().message.empty());
    }
    auto folder_itself = read_limited(folder.path(), json_file_limit);
    ASSERT_FALSE(folder_itself.has_value());
    EXPECT_EQ(folder_itself.error().kind, FileErrorKind::Other);
}

TEST(ReadLimited, ReadsAFileThatAnotherProgramHoldsOpenForWriting) {
    TemporaryFolder folder;
    const auto path = folder.path() / L"held.log";
    write_file(path, "held");
    platform::UniqueHandle writer(::CreateFileW(path.c_str(), GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer);
    auto read = read_limited(path, json_file_limit);
    writer.reset();
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(*read, "held");
}

TEST(WriteAtomically, ReplacesTheFileAndLeavesNoTemporaryFile) {
    TemporaryFolder folder;
    const auto path = folder.path() / L"settings.json";
    write_file(path, "old");
    ASSERT_TRUE(write_atomically(path, "new content").has_value());
    EXPECT_EQ(read_file(path), "new content");
    EXPECT_TRUE(temporary_files_in(folder.path()).empty());
    EXPECT_EQ(::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_TEMPORARY, 0u);

    ASSERT_TRUE(write_atomically(path, "").has_value());
    EXPECT_EQ(read_file(path), "");
}

TEST(WriteAtomically, MissingFolderFailsInTheAtPathFormAndCreatesNothing) {
    TemporaryFolder folder;
    const auto missing = folder.path() / L"X";
    auto written = write_atomically(missing / L"a.json", "{}");
    ASSERT_FALSE(written.has_value());
    // The platform's own sentence, then the temporary file's escaped path.
    EXPECT_NE(written.error().find(" at path \""), std::string::npos) << written.error();
    EXPECT_NE(written.error().find("\\\\X\\\\.tmp"), std::string::npos) << written.error();
    // The temporary file beside the destination: ".tmp" and six letters or
    // digits, no extension.
    EXPECT_TRUE(std::regex_search(written.error(), std::regex(R"(\\\\X\\\\\.tmp[A-Za-z0-9]{6}"$)")))
        << written.error();
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(WriteAtomically, ReadOnlyDestinationFailsAtTheMoveAndStaysUnchanged) {
    TemporaryFolder folder;
    const auto path = folder.path() / L"locked.json";
    write_file(path, "old");
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    auto written = write_atomically(path, "new");
    EXPECT_FALSE(written.has_value());
    EXPECT_EQ(read_file(path), "old");
    EXPECT_TRUE(temporary_files_in(folder.path()).empty());
}

TEST(WriteAtomically, DestinationWithoutFolderIsRefused) {
    auto written = write_atomically(std::filesystem::path(L"a.json"), "x");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), "missing destination folder");
}

TEST(WriteAtomically, ConcurrentWritersEachLeaveAWholeFile) {
    TemporaryFolder folder;
    const auto path = folder.path() / L"shared.json";
    std::vector<std::thread> writers;
    std::vector<std::string> contents;
    for (int i = 0; i < 8; ++i) contents.push_back(std::string(100000, static_cast<char>('a' + i)));
    for (int i = 0; i < 8; ++i)
        writers.emplace_back([&, i] {
            for (int round = 0; round < 10; ++round) (void)write_atomically(path, contents[i]);
        });
    for (auto& writer : writers) writer.join();
    const std::string final_content = read_file(path);
    EXPECT_NE(std::find(contents.begin(), contents.end(), final_content), contents.end());
    EXPECT_TRUE(temporary_files_in(folder.path()).empty());
}

// A reader of the destination (the game, another launcher) only ever sees
// one whole content while a writer replaces it again and again: never a
// part, never a mix, never no file at all. Large contents of different sizes
// make a copy over the destination, or a delete before the move, show.
TEST(WriteAtomically, AReaderSeesOnlyWholeContentsWhileTheFileIsReplaced) {
    TemporaryFolder folder;
    const auto path = folder.path() / L"zelk.dll";
    const std::string first(4 << 20, 'a');
    const std::string second(3 << 20, 'b');
    write_file(path, first);

    std::atomic<int> seen_first{0}, seen_second{0};
    std::atomic<bool> writing{true};
    int replaced = 0;
    std::vector<std::string> refused;
    std::thread writer([&] {
        // Goes on until the reader has met both contents often enough, with
        // a limit that only a hang reaches. A replacement that meets the
        // reader's open handle is refused, as Windows refuses to replace a
        // file in use; the destination stays whole then.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while ((replaced < 20 || seen_first < 3 || seen_second < 3) && std::chrono::steady_clock::now() < give_up) {
            if (auto written = write_atomically(path, replaced % 2 == 0 ? second : first)) ++replaced;
            else refused.push_back(written.error());
        }
        writing = false;
    });

    int reads = 0;
    std::vector<std::string> wrong;
    std::set<std::wstring> other_names;
    while (writing) {
        auto read = read_limited(path, module_file_limit);
        ++reads;
        if (!read) wrong.push_back("a failed read: " + read.error().message);
        else if (*read == first) ++seen_first;
        else if (*read == second) ++seen_second;
        else wrong.push_back("a read of " + std::to_string(read->size()) + " bytes that is neither content");
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            if (entry.path().filename() != path.filename()) other_names.insert(entry.path().filename().native());
    }
    writer.join();

    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << reads << " reads went wrong, the first: " << wrong.front();
    EXPECT_GE(replaced, 20) << refused.size() << " replacements refused, the first: "
                            << (refused.empty() ? "" : refused.front());
    EXPECT_GE(seen_first, 3) << "the reader never overlapped the writer";
    EXPECT_GE(seen_second, 3) << "the reader never overlapped the writer";
    // Whatever else the reader saw in the folder was a temporary file of
    // the writer's, named as such files are; none stays, refused or not.
    const std::wregex temporary_name(LR"(\.tmp[A-Za-z0-9]{6})");
    for (const auto& name : other_names)
        EXPECT_TRUE(std::regex_match(name, temporary_name)) << platform::utf8_from_wide(name);
    EXPECT_TRUE(temporary_files_in(folder.path()).empty());
}

TEST(CreateAtomically, CreatesAWholeFileAndLeavesNoTemporaryFile) {
    TemporaryFolder folder;
    const auto path = folder.path() / L"keys.txt";
    auto created = create_atomically(path, "menu=HOME\n");
    ASSERT_TRUE(created.has_value()) << created.error().message;
    EXPECT_EQ(*created, NewFileOutcome::Created);
    EXPECT_EQ(read_file(path), "menu=HOME\n");
    EXPECT_TRUE(temporary_files_in(folder.path()).empty());
    EXPECT_EQ(::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_TEMPORARY, 0u);
}

TEST(CreateAtomically, NeverTouchesWhatIsAlreadyThere) {
    TemporaryFolder folder;
    const auto file = folder.path() / L"keys.txt";
    write_file(file, "menu=F1\n");
    ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    const auto written_at = std::filesystem::last_write_time(file);
    const auto subfolder = folder.path() / L"taken";
    std::filesystem::create_directory(subfolder);

    for (const auto& path : {file, subfolder}) {
        auto created = create_atomically(path, "menu=HOME\n");
        ASSERT_TRUE(created.has_value()) << created.error().message;
        EXPECT_EQ(*created, NewFileOutcome::AlreadyExisted);
    }
    EXPECT_EQ(read_file(file), "menu=F1\n");
    EXPECT_EQ(std::filesystem::last_write_time(file), written_at);
    EXPECT_TRUE(std::filesystem::is_directory(subfolder));
    EXPECT_TRUE(temporary_files_in(folder.path()).empty());
}

TEST(CreateAtomically, MissingFolderFailsWhileCreatingTheTemporaryFile) {
    TemporaryFolder folder;
    const auto missing = folder.path() / L"X";
    auto created = create_atomically(missing / L"keys.txt", "x");
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error().stage, WriteStage::CreatingTemporary);
    EXPECT_NE(created.error().message.find(" at path \""), std::string::npos) << created.error().message;
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace zelk
