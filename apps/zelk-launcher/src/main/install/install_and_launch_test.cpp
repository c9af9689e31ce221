// The install transaction in this process against the release site
// stand-in: real files, a real TLS server, real runner processes.
#include "main/install/install_and_launch.h"

#include "zelk/platform/unique_handle.h"
#include "zelk/platform/windows_text.h"
#include "zelk/testing/background_program.h"
#include "zelk/testing/build_layout.h"
#include "zelk/testing/environment_override.h"
#include "zelk/testing/folder_snapshot.h"
#include "zelk/testing/release_site_stand_in.h"
#include "zelk/testing/runner_stand_ins.h"
#include "zelk/testing/status_capture.h"
#include "zelk/testing/system_sha256.h"
#include "zelk/testing/temporary_folder.h"
#include "zelk/text/path_text.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <future>
#include <map>

namespace zelk {
namespace {

using testing::BackgroundProgram;
using testing::TemporaryFolder;
using testing::read_file;
using testing::snapshot_of_folder;
using testing::verified_state_text;
using testing::write_file;

class InstallAndLaunch : public testing::ReleaseSiteTest {
protected:
    void SetUp() override {
        ReleaseSiteTest::SetUp();
        // The base set-up can skip or fail the test without leaving this function, so its outcome
        // is asked for before the runner is built.
        if (IsSkipped() || HasFatalFailure()) return;
        runner_.exe = testing::runner_stand_in_at(folder_.path() / L"Runner" / L"larp.exe");
        runner_.game_exe = testing::idle_program_named(folder_.path() / L"Game", L"game_scarlett_master.exe");
        runner_.local_app_data = folder_.path() / L"Local";
        runner_.mods_folder = folder_.path() / L"Runner" / L"mods";
        // Both modules share one folder by default, which is what makes InstallOnly end with the
        // installed_here line.
        runner_.host_folder = runner_.mods_folder;
        runner_.kind = RunnerKind::LarpCity;
    }
    // Ends what Play started. The installer refuses to work while a program such as larp.exe runs,
    // wherever it was started from, so a runner left over here would make later tests fail.
    void TearDown() override { testing::end_recorded_processes(testing::runner_starts(runner_.local_app_data)); }

    // Client settings and download base belong to the same account, so requests(account) shows
    // what an install with this setup asked of the site.
    InstallSetup setup_for(const std::string& account) {
        return {.release = {.client = settings_for(account),
                            .download_base = download_base(account),
                            .release_key = release_key_}};
    }
    // Nothing listens on port 1: every request fails before a response.
    InstallSetup unreachable() {
        InstallSetup setup = setup_for(account_for("newer"));
        setup.release.download_base = "https://localhost:1/nobody/zelk/releases/latest/download";
        return setup;
    }
    // InstallOnly is the default, so a test starts the runner only when it asks for Play.
    std::expected<void, std::string> install(const InstallSetup& setup, InstallMode mode = InstallMode::InstallOnly) {
        return install_and_launch(runner_, mode, setup);
    }
    // A verified build 7 from the "newer" scenario, its lines taken.
    void install_build_7() {
        const auto installed = install(setup_for(account_for("newer")));
        ASSERT_TRUE(installed.has_value()) << installed.error();
        ASSERT_EQ(read_file(module()), served("newer", "zelk.dll"));
        // Reading the lines also clears them, so a test that calls this helper sees just the lines
        // of its own later installs.
        status_.lines();
    }

    // The file names are spelled out here and not taken from the installer's constants, so a
    // changed name on disk shows up as a failing test.
    std::filesystem::path module() const { return runner_.mods_folder / L"zelk.dll"; }
    std::filesystem::path backup() const { return runner_.mods_folder / L"zelk.dll.before-launcher.bak"; }
    std::filesystem::path state() const { return runner_.mods_folder / L".zelk-launcher-state.json"; }
    std::filesystem::path lock() const { return runner_.mods_folder / L".zelk-launcher.lock"; }
    std::string host_line() const {
        return "Zelk host verified: " + text::utf8_of_path(runner_.host_folder / L"zelk_host.dll");
    }

    TemporaryFolder folder_;
    ResolvedRunner runner_;
    testing::StatusCapture status_;
};

// These two lines repeat the text in install_and_launch.cpp character for character and must
// change together with it.
const std::string checking = "Checking the signed Zelk release...";
const std::string installed_here =
    "Zelk is installed. You can start the game from your usual launcher too; press F8 in game for Zelk.";

TEST_F(InstallAndLaunch, FreshFolderGetsTheSignedBuildAndItsState) {
    const auto installed = install(setup_for(account_for("newer")));
    ASSERT_TRUE(installed.has_value()) << installed.error();
    const std::string dll = served("newer", "zelk.dll");
    EXPECT_EQ(read_file(module()), dll);
    EXPECT_EQ(read_file(state()), verified_state_text(7, dll));
    // The lock file stays behind, empty, after the lock is released; what marks the lock as held
    // is the open handle and not the file's presence.
    EXPECT_EQ(read_file(lock()), "");
    // There was no module before, so there was nothing to back up.
    EXPECT_FALSE(std::filesystem::exists(backup()));
    EXPECT_EQ(read_file(runner_.host_folder / L"zelk_host.dll"),
              read_file(testing::products_folder() / L"zelk_host.dll"));
    EXPECT_EQ(status_.lines(), (std::vector<std::string>{checking, "Zelk build 7 verified and ready.", host_line(),
                                                         installed_here}));
}

TEST_F(InstallAndLaunch, ASecondRunWritesNothing) {
    install_build_7();
    // Taken of the whole temporary folder, so a rewritten host module or state file would show as
    // well as a changed client module.
    const auto before = snapshot_of_folder(folder_.path());
    // Kept in a variable so that the count below covers this second run and not the download made
    // by install_build_7.
    const std::string account = account_for("newer");
    const auto again = install(setup_for(account));
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(snapshot_of_folder(folder_.path()), before);
    EXPECT_EQ(status_.lines(), (std::vector<std::string>{checking, "Zelk build 7 is up to date.", host_line(), installed_here}));
    ASSERT_EQ(requests(account).size(), 3u) << "update.json over its redirects, nothing else";
}

// With build 7 verified, the failed check becomes a status line and not an error. The run then
// goes on through the host module to the start, which gives four lines: the check, the kept build,
// the host and the started runner.
TEST_F(InstallAndLaunch, AnUnreachableSiteKeepsAVerifiedBuildAndGoesOn) {
    install_build_7();
    const auto before = snapshot_of_folder(runner_.mods_folder);
    runner_.exe = testing::runner_stand_in_at(runner_.exe);
    const auto played = install(unreachable(), InstallMode::Play);
    ASSERT_TRUE(played.has_value()) << played.error();
    EXPECT_EQ(snapshot_of_folder(runner_.mods_folder), before);
    const auto lines = status_.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], checking);
    EXPECT_TRUE(lines[1].starts_with("Update unavailable (update.json: ")) << lines[1];
    EXPECT_TRUE(lines[1].ends_with("); keeping verified Zelk build 7.")) << lines[1];
    EXPECT_EQ(lines[2], host_line());
    EXPECT_TRUE(lines[3].starts_with("Runner started with the bundled Zelk host.")) << lines[3];
    // The runner is a separate process, so its start is waited for and not read at once.
    EXPECT_EQ(testing::wait_for_runner_starts(runner_.local_app_data, 1).size(), 1u);
}

// The first pass has an empty folder, the second a module without a state file. Both count as
// build 0, so the failed check is returned as an error in each.
TEST_F(InstallAndLaunch, WithoutAVerifiedBuildAFailedCheckChangesNothing) {
    for (const std::string module_bytes : {"", "MZ copied by hand"}) {
        if (!module_bytes.empty()) write_file(module(), module_bytes);
        const auto installed = install(unreachable());
        ASSERT_FALSE(installed.has_value());
        EXPECT_TRUE(installed.error().starts_with("Could not verify the Zelk download: update.json: ")) << installed.error();
        EXPECT_TRUE(installed.error().ends_with(". No DLL was changed.")) << installed.error();
        EXPECT_EQ(std::filesystem::exists(module()), !module_bytes.empty());
        if (!module_bytes.empty()) {
            EXPECT_EQ(read_file(module()), module_bytes);
        }
        EXPECT_FALSE(std::filesystem::exists(state()));
        // The client update failed, and the host module is placed only after it succeeds.
        EXPECT_FALSE(std::filesystem::exists(runner_.host_folder / L"zelk_host.dll"));
        // The error is returned and not reported, so the opening line is the only one. Reading the
        // lines in each pass leaves none over for the next.
        EXPECT_EQ(status_.lines(), std::vector<std::string>{checking});
    }
}

// The edit breaks the match between the module's digest and the recorded one, so the installed
// build counts as 0 and build 7 is offered again, although the state file still says 7. The bytes
// differ from the download, so the edited file is backed up and then replaced.
TEST_F(InstallAndLaunch, AHandEditedModuleIsReplacedAndKeptAsTheBackup) {
    install_build_7();
    write_file(module(), "MZ edited by hand");
    const auto installed = install(setup_for(account_for("newer")));
    ASSERT_TRUE(installed.has_value()) << installed.error();
    EXPECT_EQ(read_file(module()), served("newer", "zelk.dll"));
    EXPECT_EQ(read_file(backup()), "MZ edited by hand");
    EXPECT_EQ(read_file(state()), verified_state_text(7, served("newer", "zelk.dll")));
}

TEST_F(InstallAndLaunch, ANewerBuildReplacesTheVerifiedOneWithABackup) {
    install_build_7();
    const auto installed = install(setup_for(account_for("build-8")));
    ASSERT_TRUE(installed.has_value()) << installed.error();
    EXPECT_EQ(read_file(module()), served("build-8", "zelk.dll"));
    // The backup holds the module that was replaced, here build 7, and not the new one.
    EXPECT_EQ(read_file(backup()), served("newer", "zelk.dll"));
    EXPECT_EQ(read_file(state()), verified_state_text(8, served("build-8", "zelk.dll")));
    EXPECT_EQ(status_.lines()[1], "Zelk build 8 verified and ready.");
}

struct StateCase {
    std::string name;
    std::string state;  // "{digest}" stands for the digest of the newer scenario's module
    // Whether the state is accepted as proof that the module on disk is build 7.
    bool verified;
};

class InstallStateFiles : public InstallAndLaunch, public ::testing::WithParamInterface<StateCase> {};

TEST_P(InstallStateFiles, AreReadOrIgnored) {
    const std::string dll = served("newer", "zelk.dll");
    write_file(module(), dll);
    std::string state_bytes = GetParam().state;
    // The placeholder is eight characters long, which is the count passed to replace. States
    // without it, such as NotJson, are written as they stand.
    if (const auto at = state_bytes.find("{digest}"); at != std::string::npos)
        state_bytes.replace(at, 8, testing::system_sha256_hex(dll));
    write_file(state(), state_bytes);
    // Just the module's own entry is compared later, because the install adds the lock and the
    // host module to this folder and may rewrite the state.
    const auto module_before = snapshot_of_folder(runner_.mods_folder).at(module());

    const auto installed = install(setup_for(account_for("newer")));
    ASSERT_TRUE(installed.has_value()) << installed.error();
    const auto lines = status_.lines();
    ASSERT_GE(lines.size(), 2u);
    // Unverified: the same bytes come down; only the state is written.
    EXPECT_EQ(lines[1], GetParam().verified ? "Zelk build 7 is up to date." : "Zelk build 7 verified and ready.");
    // An accepted state is left exactly as written, byte order mark and extra keys included. An
    // ignored one is replaced by the installer's own text for build 7.
    EXPECT_EQ(read_file(state()), GetParam().verified ? state_bytes : verified_state_text(7, dll));
    EXPECT_EQ(snapshot_of_folder(runner_.mods_folder).at(module()), module_before);
    // The download equals the module on disk, so no replacement takes place and no backup is made.
    EXPECT_FALSE(std::filesystem::exists(backup()));
}

// OtherDigest names the right build with a digest that does not match the module, which shows that
// the build number alone is not believed. Empty is a file that exists but holds no state.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallStateFiles,
    ::testing::Values(StateCase{"ByteOrderMark", "\xEF\xBB\xBF{\"build\":7,\"sha256\":\"{digest}\"}", true},
                      StateCase{"ExtraKeys", "{\"by\":\"hand\",\"sha256\":\"{digest}\",\"build\":7}\n", true},
                      StateCase{"NotJson", "build 7", false},
                      StateCase{"OtherDigest", "{\"build\":7,\"sha256\":\"00\"}", false},
                      StateCase{"Empty", "", false}),
    [](const auto& param_info) { return param_info.param.name; });

// A replacement that cannot be made safely is not made: without its backup
// the module stays, and a module that cannot be replaced keeps its state.
struct ReplacementCase {
    std::string name;
    bool backup_read_only;  // otherwise the module itself is read-only
    std::string error_start;
    // Whether the backup holds build 7 afterwards. It does when the failure comes at the module,
    // since the backup is written first.
    bool backup_written;
};

class ModuleReplacement : public InstallAndLaunch, public ::testing::WithParamInterface<ReplacementCase> {};

TEST_P(ModuleReplacement, StopsAtTheFileThatCannotBeWritten) {
    install_build_7();
    const std::string build_7 = served("newer", "zelk.dll");
    // A file must exist before it can be made read-only; the module is there already from
    // install_build_7.
    if (GetParam().backup_read_only) write_file(backup(), "a backup kept read-only");
    const auto read_only = GetParam().backup_read_only ? backup() : module();
    ASSERT_TRUE(::SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string state_before = read_file(state());

    const auto installed = install(setup_for(account_for("build-8")));
    ASSERT_FALSE(installed.has_value());
    // The system's reason follows the installer's own words, as in "Could not back up Zelk: Access
    // denied."
    EXPECT_EQ(installed.error(), GetParam().error_start + "Access denied.");
    EXPECT_EQ(read_file(module()), build_7);
    // Module and state both still describe build 7, so the folder remains verified after the
    // failed update.
    EXPECT_EQ(read_file(state()), state_before);
    EXPECT_EQ(read_file(backup()), GetParam().backup_written ? build_7 : "a backup kept read-only");
    // A write that fails must also remove its temporary file.
    EXPECT_TRUE(testing::temporary_files_in(runner_.mods_folder).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, ModuleReplacement,
    ::testing::Values(ReplacementCase{"BackupReadOnly", true, "Could not back up Zelk: ", false},
                      ReplacementCase{"ModuleReadOnly", false, "Could not install Zelk (is LARP closed?): ", true}),
    [](const auto& named) { return named.param.name; });

// The check itself succeeds but offers no build, and the module copied by hand has no state.
// Unlike the unreachable site, this takes the branch for an empty update with installed build 0.
TEST_F(InstallAndLaunch, NoNewerBuildAndNothingVerifiedFails) {
    write_file(module(), "MZ copied by hand");
    const auto installed = install(setup_for(account_for("build-zero")));
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(), "No verified installation found.");
    EXPECT_EQ(read_file(module()), "MZ copied by hand");
    EXPECT_FALSE(std::filesystem::exists(state()));
}

// The MZ test comes after the fetch has succeeded and before the first write, so neither a module
// nor a state appears.
TEST_F(InstallAndLaunch, ASignedDownloadThatIsNoDllIsRefused) {
    const auto installed = install(setup_for(account_for("not-a-dll")));
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(), "The signed download is not a Windows DLL.");
    EXPECT_FALSE(std::filesystem::exists(module()));
    EXPECT_FALSE(std::filesystem::exists(state()));
}

TEST_F(InstallAndLaunch, ASecondInstallIntoALockedFolderFailsAtOnceAndChangesNothing) {
    install_build_7();
    // A share mode of 0 refuses every other open while this handle lives, which stands in for a
    // second launcher at work. OPEN_ALWAYS takes the lock file whether or not it exists yet.
    const platform::UniqueHandle held(
        ::CreateFileW(lock().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.valid());
    const auto before = snapshot_of_folder(runner_.mods_folder);
    const std::string account = account_for("build-8");
    const auto installed = install(setup_for(account));
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(), "Could not lock the mods folder: Sharing violation.");
    EXPECT_EQ(snapshot_of_folder(runner_.mods_folder), before);
    // The lock is taken before the first status line and before the fetch, so a refused install is
    // silent and sends nothing.
    EXPECT_TRUE(requests(account).empty());
    EXPECT_TRUE(status_.lines().empty());
}

// While an install holds the lock, nobody else can open the lock file,
// whatever access they ask for and however much they share themselves.
TEST_F(InstallAndLaunch, TheHeldLockSharesNothing) {
    install_build_7();
    const std::string account = account_for("held-dll");
    // The install needs a thread of its own, because it blocks in the download until let_go. The
    // lambda refers to account and the fixture, so it must finish before the test ends; get()
    // below waits for that.
    auto installing = std::async(std::launch::async, [&] { return install(setup_for(account)); });
    // From here until let_go the install is stopped in its download, which lies inside the lock.
    ASSERT_TRUE(wait_until_held(account));
    std::vector<std::string> opened;
    for (const auto& [access, name] : {std::pair{DWORD{GENERIC_READ}, "reading"}, {DWORD{GENERIC_WRITE}, "writing"},
                                       {DWORD{DELETE}, "deleting"}}) {
        // The handle asks for one kind of access and shares everything, so a refusal must come
        // from the installer's share mode. OPEN_EXISTING makes a missing lock file fail with
        // another error, which is then listed.
        const platform::UniqueHandle other(::CreateFileW(lock().c_str(), access,
                                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        // Read straight after CreateFileW, before another call can change the thread's last error.
        const DWORD error = ::GetLastError();
        if (other.valid()) opened.push_back(fmt::format("{}: opened", name));
        else if (error != ERROR_SHARING_VIOLATION) opened.push_back(fmt::format("{}: {}", name, platform::windows_error_text(error)));
    }
    // Must come before get(), which would otherwise wait for a download that is still held back.
    let_go(account);
    const auto installed = installing.get();
    EXPECT_TRUE(opened.empty()) << "not refused as a sharing violation: " << fmt::format("{}", fmt::join(opened, "; "));
    ASSERT_TRUE(installed.has_value()) << installed.error();
    EXPECT_EQ(read_file(module()), served("held-dll", "zelk.dll"));
}

TEST_F(InstallAndLaunch, TheLockIsReleasedOnEveryReturn) {
    // A failed check returns from inside the lock.
    ASSERT_FALSE(install(unreachable()).has_value());
    // Opening with a share mode of 0 fails while any other handle to the file is open, so a valid
    // handle shows that the failed install closed its own.
    const platform::UniqueHandle after_failure(
        ::CreateFileW(lock().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(after_failure.valid()) << platform::last_error_text();
}

TEST_F(InstallAndLaunch, ARunnerStartedDuringTheDownloadStopsTheReplacement) {
    install_build_7();
    const auto before = snapshot_of_folder(runner_.mods_folder);
    const std::string account = account_for("held-dll");
    auto installing = std::async(std::launch::async, [&] { return install(setup_for(account)); });
    ASSERT_TRUE(wait_until_held(account));
    // The program lies outside the configured runner's folder, so the refusal goes by the
    // program's name and not by its path.
    const auto program = testing::idle_program_named(folder_.path() / L"Elsewhere", L"larp.exe");
    // Started while the download is held, after the installer's first runner check and before its
    // second.
    BackgroundProgram runner(program);
    let_go(account);
    const auto installed = installing.get();
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(),
              fmt::format("LARP started during the download. Close it and rerun the launcher; the DLL was not changed.\n"
                          "Running now: {} (process id {}).",
                          text::utf8_of_path(program), runner.id()));
    // The second check precedes the backup, so not even a backup file is added.
    EXPECT_EQ(snapshot_of_folder(runner_.mods_folder), before);
}

TEST_F(InstallAndLaunch, NothingIsTouchedWhileARunnerRuns) {
    // Spelled with a capital L on purpose of the comparison: the name is recognised whatever its
    // letter case.
    const auto program = testing::idle_program_named(folder_.path() / L"Other", L"Larp.exe");
    BackgroundProgram runner(program);
    const std::string account = account_for("newer");
    for (const InstallMode mode : {InstallMode::Play, InstallMode::InstallOnly}) {
        const auto installed = install(setup_for(account), mode);
        ASSERT_FALSE(installed.has_value());
        EXPECT_EQ(installed.error(),
                  fmt::format("Close the game and its runner before installing or launching Zelk. No files were "
                              "changed.\nRunning now: {} (process id {}).",
                              text::utf8_of_path(program), runner.id()));
    }
    // The refusal comes before create_directories, so the mods folder itself does not appear.
    EXPECT_FALSE(std::filesystem::exists(runner_.mods_folder));
    EXPECT_TRUE(requests(account).empty());
}

TEST_F(InstallAndLaunch, OpenModsFolderOnlyOpensTheFolderEvenWhileARunnerRuns) {
    BackgroundProgram runner(testing::idle_program_named(folder_.path() / L"Elsewhere", L"larp.exe"));
    const auto system_root = testing::system_root_with_explorer(folder_.path() / L"Windows");
    const std::string account = account_for("newer");
    // The call is wrapped so that the changed SystemRoot lasts just for the install and is put
    // back before the results are looked at.
    const auto opened = [&] {
        const testing::EnvironmentOverride root({{L"SystemRoot", system_root.native()}});
        return install(setup_for(account), InstallMode::OpenModsFolder);
    }();
    ASSERT_TRUE(opened.has_value()) << opened.error();
    const auto starts = testing::wait_for_explorer_starts(system_root, 1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]["arguments"], nlohmann::json::array({testing::utf8_of(runner_.mods_folder)}));
    // is_empty throws for a missing folder, so this also shows that the folder was made. Being
    // empty, it holds no lock file either: this mode returns before the lock, the runner check and
    // the download.
    EXPECT_TRUE(std::filesystem::is_empty(runner_.mods_folder));
    EXPECT_TRUE(requests(account).empty());
    EXPECT_TRUE(status_.lines().empty());
}

// Play is asked for, but launcher_starts is false for this kind, so the run ends with success
// after both modules are in place.
TEST_F(InstallAndLaunch, JaxeIsInstalledIntoButNeverStarted) {
    runner_.kind = RunnerKind::Jaxe;
    const auto played = install(setup_for(account_for("newer")), InstallMode::Play);
    ASSERT_TRUE(played.has_value()) << played.error();
    EXPECT_EQ(status_.lines(), (std::vector<std::string>{checking, "Zelk build 7 verified and ready.", host_line(),
                                                         "Zelk is installed in this runner's mods folder."}));
    EXPECT_TRUE(std::filesystem::exists(module()));
    EXPECT_TRUE(testing::runner_starts(runner_.local_app_data).empty());
}

// The separate host folder does not exist beforehand, so the install has to make it. The run ends
// after the host line, without the hint about the usual launcher.
TEST_F(InstallAndLaunch, InstallOnlySaysSoOnlyWhenTheModulesShareOneFolder) {
    runner_.host_folder = folder_.path() / L"Runner" / L"host";
    const auto installed = install(setup_for(account_for("newer")));
    ASSERT_TRUE(installed.has_value()) << installed.error();
    EXPECT_EQ(status_.lines(), (std::vector<std::string>{checking, "Zelk build 7 verified and ready.", host_line()}));
    EXPECT_TRUE(std::filesystem::exists(runner_.host_folder / L"zelk_host.dll"));
}

TEST_F(InstallAndLaunch, PlayStartsTheRunnerAfterInstalling) {
    const auto played = install(setup_for(account_for("newer")), InstallMode::Play);
    ASSERT_TRUE(played.has_value()) << played.error();
    const auto lines = status_.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "Runner started with the bundled Zelk host. Startup errors: " +
                            text::utf8_of_path(runner_.local_app_data / "larp/logs/zelk-host.log"));
    const auto starts = testing::wait_for_runner_starts(runner_.local_app_data, 1);
    ASSERT_EQ(starts.size(), 1u);
    // The runner gets the client module's full path through its environment. A missing variable
    // reads as an empty string and fails the comparison.
    EXPECT_EQ(starts[0]["environment"].value("ZELK_CLIENT_DLL", ""), testing::utf8_of(module()));
}

TEST_F(InstallAndLaunch, AStateThatCannotBeWrittenMeansDownloadingAgainNextTime) {
    // The folder makes both uses of the state path fail: the read counts as no state, and the
    // write at the end gives the error.
    std::filesystem::create_directories(state());  // a folder where the state file goes
    const auto installed = install(setup_for(account_for("newer")));
    ASSERT_FALSE(installed.has_value());
    EXPECT_TRUE(installed.error().starts_with("Zelk installed, but version record could not be written: "))
        << installed.error();
    EXPECT_EQ(read_file(module()), served("newer", "zelk.dll"));  // replaced, and stays so

    std::filesystem::remove(state());
    const std::string account = account_for("newer");
    // The module is already build 7, but without a state it counts as 0. The build is fetched
    // again, found equal to the file on disk, and just the state is written.
    ASSERT_TRUE(install(setup_for(account)).has_value());
    EXPECT_EQ(read_file(state()), verified_state_text(7, served("newer", "zelk.dll")));
}

TEST_F(InstallAndLaunch, ModulesOverSixtyFourMebibytesAreNotRead) {
    // The limit is 64 * 1024 * 1024 = 67,108,864 bytes, and a module of exactly that size must
    // still be read.
    std::string big(67'108'864, 'x');
    big[0] = 'M';
    big[1] = 'Z';
    write_file(module(), big);
    const auto installed = install(setup_for(account_for("newer")));
    ASSERT_TRUE(installed.has_value()) << installed.error();
    EXPECT_EQ(read_file(backup()), big) << "exactly 64 MiB is read";

    // One byte more, 67,108,865, goes over the limit. That error is not NotFound, so the install
    // stops before the release check and does not treat the module as absent.
    big.push_back('x');
    write_file(module(), big);
    const auto refused = install(setup_for(account_for("newer")));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Cannot read existing Zelk DLL: file exceeds size limit");
}

}  // namespace
}  // namespace zelk
