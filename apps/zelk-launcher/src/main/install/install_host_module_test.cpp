#include "main/install/install_host_module.h"

#include "main/release/sha256.h"
#include "zelk/platform/windows_text.h"
#include "zelk/testing/background_program.h"
#include "zelk/testing/build_layout.h"
#include "zelk/testing/status_capture.h"
#include "zelk/testing/temporary_folder.h"
#include "zelk/text/path_text.h"

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <windows.h>

namespace zelk {
namespace {

using testing::BackgroundProgram;
using testing::TemporaryFolder;
using testing::read_file;
using testing::write_file;

const std::string image("MZ\x90\x00 the host image of these tests", 34);
// Its SHA-256, as the launcher carries the digest: 64 digits and CR LF.
const std::string image_digest = "c00effd270044f4b70c3c8ddcb813be29da6fd37da0d806fa699a278a580b82a\r\n";
const HostPackage package{image, image_digest};

class InstallHostModule : public ::testing::Test {
protected:
    std::vector<std::string> reported() { return status_.lines(); }

    std::string verified_line(const std::filesystem::path& file) {
        return "Zelk host verified: " + text::utf8_of_path(file);
    }

    // Rewriting a file with the same bytes would not show in its content, so the time of the last
    // write is compared instead.
    FILETIME last_written(const std::filesystem::path& file) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data);
        return data.ftLastWriteTime;
    }

    TemporaryFolder folder_;
    // Each path is built from a member above it. Members are initialised in the order of their
    // declaration, so these lines cannot be reordered.
    const std::filesystem::path host_folder_ = folder_.path() / L"runner" / L"mods";
    const std::filesystem::path target_ = host_folder_ / L"zelk_host.dll";
    const std::filesystem::path backup_ = host_folder_ / L"zelk_host.dll.before-launcher.bak";
    testing::StatusCapture status_;
};

TEST_F(InstallHostModule, CreatesTheFolderAndPlacesTheHostWithoutBackup) {
    const auto installed = install_host_module(package, host_folder_);
    ASSERT_TRUE(installed.has_value()) << installed.error();
    EXPECT_EQ(*installed, target_);
    EXPECT_EQ(read_file(target_), image);
    EXPECT_FALSE(std::filesystem::exists(backup_));
    EXPECT_EQ(reported(), std::vector<std::string>{verified_line(target_)});
}

TEST_F(InstallHostModule, PlacesTheBundledHost) {
    const auto installed = install_host_module(host_folder_);
    ASSERT_TRUE(installed.has_value()) << installed.error();
    EXPECT_EQ(read_file(target_), read_file(testing::products_folder() / L"zelk_host.dll"));
}

TEST_F(InstallHostModule, LeavesAnIdenticalHostAloneEvenWhileARunnerRuns) {
    write_file(target_, image);
    const FILETIME before = last_written(target_);
    // The runner would block any write, so success here also shows that the running check is
    // skipped when the installed copy is identical.
    BackgroundProgram runner(testing::idle_program_named(folder_.path() / L"larp", L"larp.exe"));
    const auto installed = install_host_module(package, host_folder_);
    ASSERT_TRUE(installed.has_value()) << installed.error();
    const FILETIME after = last_written(target_);
    EXPECT_EQ(::CompareFileTime(&before, &after), 0);
    EXPECT_FALSE(std::filesystem::exists(backup_));
    EXPECT_EQ(reported(), std::vector<std::string>{verified_line(target_)});
}

TEST_F(InstallHostModule, KeepsADifferentHostAsTheBackup) {
    // Up to 64 MiB of the old host are read.
    for (const std::string& old : {std::string("MZ an older host"), std::string(67'108'864, 'x')}) {
        write_file(target_, old);
        write_file(backup_, "an even older backup");
        const auto installed = install_host_module(package, host_folder_);
        ASSERT_TRUE(installed.has_value()) << installed.error();
        EXPECT_EQ(read_file(target_), image);
        EXPECT_EQ(read_file(backup_), old);
    }
}

TEST_F(InstallHostModule, ChangesNothingWhileARunnerRuns) {
    write_file(target_, "MZ an older host");
    const auto program = testing::idle_program_named(folder_.path() / L"victory", L"VICTORY.EXE");
    BackgroundProgram runner(program);
    const auto installed = install_host_module(package, host_folder_);
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(),
              fmt::format("LARP started during installation; the Zelk host was not changed. Close the game and rerun "
                          "the launcher.\nRunning now: {} (process id {}).",
                          text::utf8_of_path(program), runner.id()));
    EXPECT_EQ(read_file(target_), "MZ an older host");
    EXPECT_FALSE(std::filesystem::exists(backup_));
    EXPECT_TRUE(reported().empty());
}

TEST_F(InstallHostModule, RefusesAnImageThatFailsItsDigestBeforeTouchingFiles) {
    // The digest belongs to other bytes, so the package fails its check. The host folder must not
    // even be created, because the check comes before any work on files.
    const auto installed = install_host_module({image, sha256_hex("other")}, host_folder_);
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(),
              "The launcher has no valid bundled Zelk host. Extract the complete current "
              "Zelk-Windows-Launcher.zip, or rebuild with tools/build_launcher.ps1.");
    EXPECT_FALSE(std::filesystem::exists(host_folder_));
}

// Both cases put something at the target that is there but cannot be read as a module. That must
// end the run; only a file that is not found counts as a fresh install.
struct UnreadableCase {
    std::string name;
    bool make_folder;  // zelk_host.dll is a folder; otherwise a file over 64 MiB
    std::string error_end;
};

class InstallHostModuleUnreadable : public InstallHostModule, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(InstallHostModuleUnreadable, FailsWithTheReadError) {
    if (GetParam().make_folder) std::filesystem::create_directories(target_);
    else write_file(target_, std::string(67'108'865, 'x'));
    const auto installed = install_host_module(package, host_folder_);
    ASSERT_FALSE(installed.has_value());
    EXPECT_TRUE(installed.error().starts_with("Cannot read the installed Zelk host: ")) << installed.error();
    EXPECT_TRUE(installed.error().ends_with(GetParam().error_end)) << installed.error();
    EXPECT_FALSE(std::filesystem::exists(backup_));
}

INSTANTIATE_TEST_SUITE_P(Files, InstallHostModuleUnreadable,
                         ::testing::Values(UnreadableCase{"Folder", true, ""},
                                           UnreadableCase{"OverTheLimit", false, ": file exceeds size limit"}),
                         [](const auto& param_info) { return param_info.param.name; });

TEST_F(InstallHostModule, NeedsAHostFolder) {
    const auto installed = install_host_module(package, std::filesystem::path());
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(), "Missing host folder");
}

TEST_F(InstallHostModule, ReportsAFolderThatCannotBeCreated) {
    // The parent of the host folder is a file, so nothing can be created below it. The read of the
    // target before that still counts as not found, or the run would end with the read error
    // instead.
    write_file(folder_.path() / L"runner", "a file where the folder should be");
    const auto installed = install_host_module(package, host_folder_);
    ASSERT_FALSE(installed.has_value());
    EXPECT_TRUE(installed.error().starts_with("Cannot create the runner's mods folder: ")) << installed.error();
    // The message has to go on after its fixed start with the reason given by the system.
    EXPECT_GT(installed.error().size(), std::string("Cannot create the runner's mods folder: ").size());
}

TEST_F(InstallHostModule, ReportsABackupThatCannotBeWritten) {
    write_file(target_, "MZ an older host");
    write_file(backup_, "a backup kept read-only");
    // The old host can be read but not saved, so the run must stop before replacing it.
    ASSERT_TRUE(::SetFileAttributesW(backup_.c_str(), FILE_ATTRIBUTE_READONLY));
    const auto installed = install_host_module(package, host_folder_);
    ASSERT_FALSE(installed.has_value());
    EXPECT_TRUE(installed.error().starts_with("Cannot back up the Zelk host: ")) << installed.error();
    EXPECT_EQ(read_file(target_), "MZ an older host");
}

TEST_F(InstallHostModule, ReportsAHostThatCannotBeReplaced) {
    write_file(target_, "MZ an older host");
    // A read-only host can still be read and backed up, so only the last step fails. Target and
    // backup then both hold the old bytes.
    ASSERT_TRUE(::SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_READONLY));
    const auto installed = install_host_module(package, host_folder_);
    ASSERT_FALSE(installed.has_value());
    EXPECT_TRUE(installed.error().starts_with(
        "Cannot install the Zelk host beside this runner (is the folder writable?): "))
        << installed.error();
    EXPECT_EQ(read_file(target_), "MZ an older host");
    EXPECT_EQ(read_file(backup_), "MZ an older host");
}

}  // namespace
}  // namespace zelk
