/*
 * Runs prepare_menu_key_binding on a temporary folder laid out like a runner's and checks the key
 * file, the returned error and the status lines. What makes the runner a Neo one is the file
 * README-NEO.txt in bin, the folder above the one that holds larp.exe; each test decides where to
 * put it. The failures come from real obstacles in the file system: a file where a folder is
 * needed, and a link to a folder that takes no new file.
 */
#include "main/install/menu_key_binding.h"

#include "zelk/testing/linux_side.h"
#include "zelk/testing/status_capture.h"
#include "zelk/testing/temporary_folder.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

using testing::TemporaryFolder;
using testing::read_file;
using testing::write_file;

const std::string neo_line = "Neo: Home opens Zelk for new profiles; existing key bindings are preserved.";

class MenuKeyBinding : public ::testing::Test {
protected:
    // Only paths are set. larp.exe itself is never created, so the layout has to be recognised
    // from its path and the marker alone.
    MenuKeyBinding() {
        runner_.exe = folder_.path() / L"Neo" / L"bin" / L"x64" / L"larp.exe";
        runner_.local_app_data = folder_.path() / L"Neo" / L"Local";
    }
    std::filesystem::path key_file() const { return runner_.local_app_data / L"larp/mods-data/zelk/keys.txt"; }

    TemporaryFolder folder_;
    ResolvedRunner runner_;
    testing::StatusCapture status_;
};

TEST_F(MenuKeyBinding, ANeoRunnerGetsTheBindingsOnceAndKeepsItsOwnAfterwards) {
    write_file(folder_.path() / L"Neo" / L"bin" / L"README-NEO.txt", "Neo");
    ASSERT_TRUE(prepare_menu_key_binding(runner_).has_value());
    EXPECT_EQ(read_file(key_file()), "menu=HOME\nconsole=F8\n");
    // Ten bytes for the menu line and eleven for the console line, each with a bare line feed; a
    // carriage return before each would make it 23.
    EXPECT_EQ(read_file(key_file()).size(), 21u);
    EXPECT_EQ(status_.lines(), std::vector<std::string>{neo_line});

    write_file(key_file(), "menu=F1\n");
    // The time is compared as well as the text, since writing the same content again would leave
    // the text unchanged.
    const auto written_at = std::filesystem::last_write_time(key_file());
    ASSERT_TRUE(prepare_menu_key_binding(runner_).has_value());
    EXPECT_EQ(read_file(key_file()), "menu=F1\n");
    EXPECT_EQ(std::filesystem::last_write_time(key_file()), written_at);
    // The second call succeeds and reports the line too: the report follows whether the file was
    // created now or was there before.
    EXPECT_EQ(status_.lines(), std::vector<std::string>{neo_line});
    // The bindings are first written to a temporary file in this folder, which must be gone after
    // both calls, the one that moved it into place and the one that found keys.txt there.
    for (const auto& entry : std::filesystem::directory_iterator(key_file().parent_path()))
        EXPECT_EQ(entry.path().filename(), L"keys.txt") << "nothing else is left beside it";
}

TEST_F(MenuKeyBinding, OnlyTheFolderAboveTheRunnersOwnMarksTheNeoLayout) {
    // One marker lies a level too high and the other a level too low: for Neo\bin\x64\larp.exe
    // only Neo\bin counts.
    for (const auto& marker : {folder_.path() / L"Neo" / L"README-NEO.txt",
                               folder_.path() / L"Neo" / L"bin" / L"x64" / L"README-NEO.txt"})
        write_file(marker, "Neo");
    // This one has the right name in the right place, but must not count because it is no file.
    std::filesystem::create_directories(folder_.path() / L"Neo" / L"bin" / L"README-NEO.txt");  // a folder
    ASSERT_TRUE(prepare_menu_key_binding(runner_).has_value());
    EXPECT_FALSE(std::filesystem::exists(key_file()));
    EXPECT_TRUE(status_.lines().empty());

    ResolvedRunner shallow = runner_;
    shallow.exe = L"C:\\larp.exe";  // no folder above the runner's own
    EXPECT_TRUE(prepare_menu_key_binding(shallow).has_value());
    EXPECT_TRUE(status_.lines().empty());
}

TEST_F(MenuKeyBinding, AFolderThatCannotBeMadeIsThePlatformsError) {
    write_file(folder_.path() / L"Neo" / L"bin" / L"README-NEO.txt", "Neo");
    // create_directories needs larp to be a folder and fails on this file. That error is returned
    // before the key file is tried, hence without the "Cannot prepare" start.
    write_file(runner_.local_app_data / L"larp", "a file where a folder must go");
    const auto prepared = prepare_menu_key_binding(runner_);
    ASSERT_FALSE(prepared.has_value());
    EXPECT_FALSE(prepared.error().empty());
    EXPECT_FALSE(prepared.error().starts_with("Cannot prepare")) << prepared.error();
    EXPECT_TRUE(status_.lines().empty());
}

// A folder where no file can be made (root may make none in sysfs: the
// "Access denied" a player meets in a folder that is not theirs).
TEST_F(MenuKeyBinding, AFolderThatTakesNoFileIsReportedAsTheBindingsFailure) {
    write_file(folder_.path() / L"Neo" / L"bin" / L"README-NEO.txt", "Neo");
    // Makes the folders down to mods-data only, because the last one, zelk, is to be the link.
    std::filesystem::create_directories(key_file().parent_path().parent_path());
    // Through the link the zelk folder already exists, so create_directories passes and the
    // failure comes from creating the file, which is the path that adds the "Cannot prepare"
    // start.
    const testing::LinuxLink closed(key_file().parent_path(), "/sys/kernel");
    const auto prepared = prepare_menu_key_binding(runner_);
    ASSERT_FALSE(prepared.has_value());
    const std::string start = "Cannot prepare the Neo menu binding: ";
    EXPECT_TRUE(prepared.error().starts_with(start)) << prepared.error();
    EXPECT_GT(prepared.error().size(), start.size()) << "the platform's text is missing";
    EXPECT_TRUE(status_.lines().empty());
}

}  // namespace
}  // namespace zelk
